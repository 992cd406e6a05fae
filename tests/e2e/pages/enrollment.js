// Enrollment through the scripting object: a 2012 key, a request with a subject and extensions
// given as page arrays and objects, a certificate stored, listed with its fields as page
// objects, read and removed; bad input refused with its code. The scripted Gui.bin answers
// the PIN 1234. Runs in the browser page enrollment.html, in the ActiveX test container and
// through the extension; `plugin` is the element's scripting object.

// A self-signed GOST R 34.10-2012 certificate of a key that is not on the token.
var peerCertificate = "MIIBgzCCAS6gAwIBAgICEjQwDAYIKoUDBwEBAwIFADAwMQswCQYDVQQGEwJSVTENMAsGA1UECgwEUGVlcjESMBAGA1UEAwwJUGFnZSBwZWVyMB4XDTI2MTIxMTE0MDcwN1oXDTM2MTIwODE0MDcwN1owMDELMAkGA1UEBhMCUlUxDTALBgNVBAoMBFBlZXIxEjAQBgNVBAMMCVBhZ2UgcGVlcjBeMBcGCCqFAwcBAQEBMAsGCSqFAwcBAgEBAQNDAARAIImaJEvSicWu/R+uJap0vEESZZoM1vo+Lp+jNDpdKlhqF1m1z3NobzvVA34tJsnxJhQ8y6sPMUhb9VibrVN5uaMxMC8wDgYDVR0PAQH/BAQDAgeAMB0GA1UdDgQWBBSjcQ5uv5Cp/Lj3gklAgBzblPo68jAMBggqhQMHAQEDAgUAA0EAEs7rR4C9LGNJs8/6qeCMUuhVszAy98sje4pdiErGAJk0oAuiv665G42dJEX2A8uxT2jBi+VJq5NnrloprqkKJg==";
var peerId;

function isRequest(request, label) {
  kv.check(label + ": an object", request !== null && typeof request === "object");
  kv.matches(label + ": PEM", request.pem, /^-----BEGIN CERTIFICATE REQUEST-----\n[A-Za-z0-9+\/=\n]+-----END CERTIFICATE REQUEST-----\n$/);
  kv.matches(label + ": base64 DER", request.der, /^MI[A-Za-z0-9+\/]+=*$/);
}

function isPeer(entry, label) {
  kv.equal(label + ": subject", entry.subject, "CN=Page peer,O=Peer,C=RU");
  kv.equal(label + ": no container", entry.container, null);
  kv.equal(label + ": readable", entry.readable, true);
  kv.equal(label + ": algorithm", entry.keyAlgorithm, "gost2012-256");
  kv.equal(label + ": parameter set", entry.parameterSet, "TCA");
  kv.equal(label + ": serial number", entry.serialNumber, "1234");
  kv.equal(label + ": first subject attribute", entry.subjectAttributes[0].type, "C");
  kv.equal(label + ": its value", entry.subjectAttributes[0].value, "RU");
  kv.equal(label + ": key usage", entry.keyUsage.length + " " + entry.keyUsage[0],
           "1 digitalSignature");
  kv.equal(label + ": the certificate", entry.certificate, peerCertificate);
  kv.matches(label + ": id", entry.id, /^[0-9A-F]{64}$/);
}

var subject = [["C", "RU"], ["O", "Roga i kopyta"], { type: "CN", value: "Ivan Ivanov" }];
var extensions = { keyUsage: ["digitalSignature", "nonRepudiation"],
                   extendedKeyUsage: ["clientAuth"], subjectSignTool: "Kestrova" };

kv.directs("keys by algorithm", plugin, [
  ["a 2012-256 key", "kvxGenerateKeyPair", ["enrolled", "gost2012-256", "TCA", kvPin], kvIsHex128],
  ["a 2012-512 key", "kvxGenerateKeyPair", ["long", "gost2012-512", null, kvPin],
   function (key, label) {
     kv.matches(label, key, /^[0-9A-F]{256}$/);
   }],
  ["an unknown algorithm", "kvxGenerateKeyPair", ["other", "gost2015", null, kvPin], -25]
]);

kv.directs("requests", plugin, [
  ["subject as pairs and objects, extensions as an object", "kvxCreateRequest",
   ["enrolled", subject, extensions, kvPin], isRequest],
  ["subject as text, no extensions", "kvxCreateRequest",
   ["long", "CN=Ivan Ivanov,C=RU", null, kvPin], isRequest],
  ["unknown attribute", "kvxCreateRequest", ["enrolled", [["XYZ", "1"]], null, kvPin], -23],
  ["unknown key usage", "kvxCreateRequest",
   ["enrolled", subject, { keyUsage: ["signing"] }, kvPin], -24],
  ["no such container", "kvxCreateRequest", ["nothing here", subject, null, kvPin], -20]
]);

kv.step("request with callbacks", function (next) {
  kv.callback(plugin, "kvxCreateRequest", ["enrolled", subject, extensions, kvPin], function (r) {
    kv.equal("success callback", r.ok, true);
    isRequest(r.value, "request");
    next();
  });
});

kv.directs("certificates", plugin, [
  ["none yet", "kvxListCertificates", [], function (list, label) {
    kv.equal(label, list.length, 0);
  }],
  ["stored without a container", "kvxImportCertificate", [peerCertificate], function (entry, label) {
    isPeer(entry, label);
    peerId = entry.id;
  }],
  ["stored twice", "kvxImportCertificate", [peerCertificate], -21],
  ["not a certificate", "kvxImportCertificate", ["bm90IGEgY2VydGlmaWNhdGU="], -22],
  ["listed", "kvxListCertificates", [], function (list, label) {
    kv.equal(label + ": one", list.length, 1);
    isPeer(list[0], label);
  }],
  ["read by its id", "kvxGetCertificate", function () { return [peerId]; }, peerCertificate]
]);

kv.step("list with callbacks", function (next) {
  kv.callback(plugin, "kvxListCertificates", [], function (r) {
    kv.equal("success callback", r.ok, true);
    kv.equal("one certificate", r.value.length, 1);
    isPeer(r.value[0], "listed");
    next();
  });
});

kv.directs("removal", plugin, [
  ["removed", "kvxRemoveCertificate", function () { return [peerId]; }, true],
  ["gone", "kvxListCertificates", [], function (list, label) {
    kv.equal(label, list.length, 0);
  }],
  ["removed again", "kvxRemoveCertificate", function () { return [peerId]; }, -20]
]);

kv.run();
