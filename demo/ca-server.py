#!/usr/bin/env python3
"""A throwaway certification authority for the demo, acting as a CA's web server: it makes a
GOST R 34.10-2012 CA with OpenSSL and its GOST engine in the folder it is given, then answers
POST /issue (a PKCS#10 request as PEM) with the certificate it issues (PEM), after checking the
request's signature. It listens on 127.0.0.1 on a free port and prints what it checked and
issued, for the demo's transcript.

    demo/ca-server.py FOLDER                  serves until stopped; prints "port N" first
    demo/ca-server.py FOLDER -- COMMAND...    serves while the command runs, with @CA@ in its
                                              arguments replaced by the server's address, and
                                              ends with the command's exit status
"""
import http.server
import os
import secrets
import subprocess
import sys
import tempfile
import threading

ENGINE = """openssl_conf = openssl_def
[openssl_def]
engines = engine_section
[engine_section]
gost = gost_section
[gost_section]
engine_id = gost
dynamic_path = {path}
default_algorithms = ALL
"""
ENGINE_PATHS = ["/usr/lib/x86_64-linux-gnu/engines-3/gost.so", "/usr/lib/engines-3/gost.so"]
MAX_REQUEST = 64 * 1024


def say(text):
    print("ca: " + text, flush=True)


class Authority:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        engine = next((p for p in ENGINE_PATHS if os.path.exists(p)), None)
        if engine is None:
            sys.exit("ca-server: OpenSSL's GOST engine is not installed (libengine-gost-openssl)")
        self.conf = os.path.join(folder, "engine.cnf")
        with open(self.conf, "w") as f:
            f.write(ENGINE.format(path=engine))
        self.key = os.path.join(folder, "ca.key")
        self.certificate = os.path.join(folder, "ca.pem")
        if not os.path.exists(self.certificate):
            self.openssl("genpkey", "-algorithm", "gost2012_256", "-pkeyopt", "paramset:TCA",
                         "-out", self.key)
            self.openssl("req", "-x509", "-new", "-key", self.key, "-days", "30",
                         "-subj", "/C=RU/O=Kestrova demo/CN=Kestrova demo CA",
                         "-out", self.certificate)

    def openssl(self, *arguments):
        return subprocess.run(["openssl", *arguments], env=dict(os.environ, OPENSSL_CONF=self.conf),
                              capture_output=True, text=True, timeout=30)

    def issue(self, request_pem):
        with tempfile.TemporaryDirectory(dir=self.folder) as work:
            request = os.path.join(work, "request.pem")
            issued = os.path.join(work, "issued.pem")
            with open(request, "w") as f:
                f.write(request_pem)
            checked = self.openssl("req", "-in", request, "-verify", "-noout")
            verdict = (checked.stdout + checked.stderr).strip().splitlines()
            say("openssl req -verify: " + (verdict[-1] if verdict else "no answer"))
            if checked.returncode != 0:
                return None
            # Random serial numbers: the folder's CA lives on from one demo to the next.
            serial = secrets.randbits(63)
            made = self.openssl("x509", "-req", "-in", request, "-CA", self.certificate,
                                "-CAkey", self.key, "-set_serial", str(serial), "-days", "30",
                                "-copy_extensions", "copy", "-out", issued)
            if made.returncode != 0:
                say("issuing failed: " + made.stderr.strip())
                return None
            subject = self.openssl("x509", "-in", issued, "-noout", "-subject", "-nameopt",
                                   "RFC2253").stdout.strip()
            say("issued serial %X to %s" % (serial, subject))
            with open(issued) as f:
                return f.read()


def handler(authority):
    class Handler(http.server.BaseHTTPRequestHandler):
        def answer(self, status, body):
            data = body.encode()
            self.send_response(status)
            # The demo page is a file: its origin is null.
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if self.path != "/issue" or length <= 0 or length > MAX_REQUEST:
                self.answer(400, "send a PKCS#10 request as PEM to /issue")
                return
            issued = authority.issue(self.rfile.read(length).decode("utf-8", "replace"))
            if issued is None:
                self.answer(422, "the request was refused")
            else:
                self.answer(200, issued)

        def log_message(self, *arguments):
            pass

    return Handler


def main():
    arguments = sys.argv[1:]
    command = arguments[2:] if len(arguments) > 2 and arguments[1] == "--" else None
    if len(arguments) != 1 and command is None:
        sys.exit("usage: demo/ca-server.py FOLDER [-- COMMAND...]")
    authority = Authority(arguments[0])
    server = http.server.HTTPServer(("127.0.0.1", 0), handler(authority))
    address = "http://127.0.0.1:%d" % server.server_address[1]
    if command is None:
        print("port %d" % server.server_address[1], flush=True)
        server.serve_forever()
        return
    threading.Thread(target=server.serve_forever, daemon=True).start()
    status = subprocess.call([part.replace("@CA@", address) for part in command])
    server.shutdown()
    sys.exit(status)


if __name__ == "__main__":
    main()
