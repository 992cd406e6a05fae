// Runs beside the page, in the extension's own world: hashes a Blob or File that the page hands
// over, with Streebog built as WebAssembly (streebog.wasm.js). The document never passes
// through the messages to the host, which carry a few megabytes a second; the Blob itself
// travels by reference. The page sends { kind: "kestrova:hash", blob, algorithm } with a
// MessagePort, and hears on that port { kind: "progress", done, total } after each piece, then
// { kind: "digest", digest } (base64) or { kind: "error", name, message }.
(function () {
  "use strict";
  var REQUEST = "kestrova:hash";
  var DIGEST_SIZES = { streebog256: 32, "gost2012-256": 32, streebog512: 64, "gost2012-512": 64 };
  // Documents hashed at once in this document, each with a worker, a module instance of about
  // 1 MB and its buffers.
  var MAX_JOBS = 4;
  // A document is read into a few buffers that go round: one is filled from the file while
  // the others are hashed, and reading makes no garbage however large the document is.
  var BUFFERS = 3;
  var BUFFER_SIZE = 4 << 20;
  var jobs = 0;
  var compiled = null;
  var workerScript = null;

  // The module, compiled once. A page whose security policy forbids WebAssembly forbids it
  // here too (Chromium applies it to content scripts).
  function module() {
    if (!compiled) {
      var hex = KESTROVA_STREEBOG_WASM;
      var bytes = new Uint8Array(hex.length / 2);
      for (var i = 0; i < bytes.length; i++)
        bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
      compiled = WebAssembly.compile(bytes);
    }
    return compiled;
  }

  // Hashes bytes with the module's exports, as many times as its input takes them.
  function feed(hash, bytes) {
    var size = hash.pieceSize();
    for (var at = 0; at < bytes.length; at += size) {
      var part = bytes.subarray(at, Math.min(bytes.length, at + size));
      new Uint8Array(hash.memory.buffer, hash.input(), part.length).set(part);
      hash.update(part.length);
    }
  }

  // A document's hashing: update(buffer, length) hashes the buffer's first bytes and answers
  // the buffer back, to be filled again; finish() answers the digest's bytes; end() lets go.
  // update and finish answer Promises, in the order they were asked.
  function instanceHasher(instance, digestSize) {
    var hash = instance.exports;
    hash.begin(digestSize);
    return {
      update: function (buffer, length) {
        feed(hash, new Uint8Array(buffer, 0, length));
        return Promise.resolve(buffer);
      },
      finish: function () {
        return Promise.resolve(
            new Uint8Array(hash.memory.buffer, hash.finish(), digestSize).slice());
      },
      end: function () {}
    };
  }

  // The same in a worker of its own, so that this thread is free to read while the worker
  // hashes. Its script is this function's text and feed's.
  function workerMain() {
    var hash = null;
    var digestSize = 0;
    onmessage = function (event) {
      var message = event.data;
      if (message.module) {
        digestSize = message.digestSize;
        WebAssembly.instantiate(message.module, {}).then(function (instance) {
          hash = instance.exports;
          hash.begin(digestSize);
          postMessage({});
        }, function (e) {
          postMessage({ error: String(e && e.message ? e.message : e) });
        });
      } else if (message.buffer) {
        feed(hash, new Uint8Array(message.buffer, 0, message.length));
        postMessage({ buffer: message.buffer }, [message.buffer]);
      } else if (message.finish) {
        postMessage({ digest: new Uint8Array(hash.memory.buffer, hash.finish(), digestSize)
                                  .slice() });
      }
    };
  }

  // A worker's hasher, or null where the page's policy allows no worker made from a blob.
  function workerHasher(compiledModule, digestSize) {
    var worker;
    try {
      if (!workerScript)
        workerScript = URL.createObjectURL(new Blob([feed + "\n(" + workerMain + ")();"],
                                                    { type: "text/javascript" }));
      worker = new Worker(workerScript);
    } catch (e) {
      return Promise.resolve(null);
    }
    var waiting = []; // the answers awaited, in order
    function ask(message, transfer) {
      return new Promise(function (resolve, reject) {
        waiting.push({ resolve: resolve, reject: reject });
        worker.postMessage(message, transfer || []);
      });
    }
    worker.onmessage = function (event) {
      var settle = waiting.shift();
      if (event.data.error)
        settle.reject(new Error(event.data.error));
      else
        settle.resolve(event.data);
    };
    // Also how a worker that the page's policy refuses fails, after it was made.
    worker.onerror = function (event) {
      event.preventDefault();
      var all = waiting;
      waiting = [];
      all.forEach(function (settle) {
        settle.reject(new Error(event.message || "the hashing worker failed"));
      });
    };
    return ask({ module: compiledModule, digestSize: digestSize }).then(function () {
      return {
        update: function (buffer, length) {
          return ask({ buffer: buffer, length: length }, [buffer]).then(function (answer) {
            return answer.buffer;
          });
        },
        finish: function () {
          return ask({ finish: true }).then(function (answer) { return answer.digest; });
        },
        end: function () { worker.terminate(); }
      };
    }, function () {
      worker.terminate();
      return null;
    });
  }

  // A worker's hasher where the page allows one, else one on this thread.
  function hasherFor(digestSize) {
    return module().then(function (compiledModule) {
      return workerHasher(compiledModule, digestSize).then(function (hasher) {
        return hasher || WebAssembly.instantiate(compiledModule, {}).then(function (instance) {
          return instanceHasher(instance, digestSize);
        });
      });
    });
  }

  // fill(buffer) reads the document's next bytes into buffer, as many as it holds or the
  // document has left, and answers { buffer, length }: the buffer may come back as another
  // object over the same memory. A byte stream is read straight into the buffer, except
  // where the page's objects reach this script through wrappers (Firefox's, which has
  // cloneInto), whose streams cannot fill this script's buffers: there each piece the stream
  // gives is copied.
  function reader(blob) {
    var stream = blob.stream();
    var byob = null;
    if (typeof cloneInto !== "function") {
      try {
        byob = stream.getReader({ mode: "byob" });
      } catch (e) {
        byob = null;
      }
    }
    var plain = byob ? null : stream.getReader();
    var rest = null; // what the plain reader gave beyond the last buffer
    return function fill(buffer) {
      var length = 0;
      function more() {
        if (length === buffer.byteLength)
          return { buffer: buffer, length: length };
        if (byob) {
          return byob.read(new Uint8Array(buffer, length)).then(function (got) {
            if (got.value) {
              buffer = got.value.buffer;
              length += got.value.byteLength;
            }
            return got.done ? { buffer: buffer, length: length } : more();
          });
        }
        var next = rest ? Promise.resolve({ value: rest, done: false }) : plain.read();
        return next.then(function (got) {
          if (got.done)
            return { buffer: buffer, length: length };
          var take = Math.min(got.value.length, buffer.byteLength - length);
          new Uint8Array(buffer, length, take).set(got.value.subarray(0, take));
          length += take;
          rest = take < got.value.length ? got.value.subarray(take) : null;
          return more();
        });
      }
      return Promise.resolve(more());
    };
  }

  async function digestOf(blob, hasher, progress) {
    var fill = reader(blob);
    var free = [];
    for (var i = 0; i < BUFFERS; i++)
      free.push(new ArrayBuffer(BUFFER_SIZE));
    var hashing = []; // pieces with the hasher, oldest first: Promises of their buffers
    var read = 0;
    var hashed = 0;
    function handOver(piece) {
      var handed = hasher.update(piece.buffer, piece.length).then(function (buffer) {
        hashed += piece.length;
        progress(hashed);
        return buffer;
      });
      handed.catch(function () {}); // heard when its turn comes
      hashing.push(handed);
    }
    for (;;) {
      if (free.length === 0)
        free.push(await hashing.shift());
      var piece = await fill(free.pop());
      if (piece.length === 0)
        break;
      read += piece.length;
      if (read > blob.size)
        break;
      handOver(piece);
    }
    while (hashing.length)
      await hashing.shift();
    if (read !== blob.size)
      throw new Error("the file changed while it was read");
    return hasher.finish();
  }

  function base64(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i++)
      text += String.fromCharCode(bytes[i]);
    return btoa(text);
  }

  function hash(blob, algorithm, port) {
    function fail(name, message) {
      port.postMessage({ kind: "error", name: name, message: message });
      port.close();
    }
    if (!(blob instanceof Blob))
      return fail("KestrovaBadCall", "hashing: the document is not a Blob or File");
    var digestSize = Object.hasOwn(DIGEST_SIZES, algorithm) ? DIGEST_SIZES[algorithm] : 0;
    if (!digestSize)
      return fail("KestrovaHashUnavailable", "the extension hashes Streebog only, not " +
                                             JSON.stringify(algorithm.slice(0, 64)));
    if (jobs >= MAX_JOBS)
      return fail("KestrovaBusy", "Too many documents of this page are being hashed (" +
                                  MAX_JOBS + ")");
    jobs++;
    var total = blob.size;
    var hasher = null;
    hasherFor(digestSize).then(function (made) {
      hasher = made;
      return digestOf(blob, hasher, function (done) {
        port.postMessage({ kind: "progress", done: done, total: total });
      }).then(function (digest) {
        port.postMessage({ kind: "digest", digest: base64(digest) });
        port.close();
      }, function (e) {
        fail("NotReadableError", "the file could not be read: " + (e && e.message ? e.message : e));
      });
    }, function (e) {
      fail("KestrovaHashUnavailable", "WebAssembly is not allowed on this page: " +
                                      (e && e.message ? e.message : e));
    }).finally(function () {
      if (hasher)
        hasher.end();
      jobs--;
    });
  }

  window.addEventListener("message", function (event) {
    // Only the page's own document speaks here; other frames post into it as they like.
    if (event.source !== window || !event.data || event.data.kind !== REQUEST ||
        !event.ports || event.ports.length !== 1)
      return;
    hash(event.data.blob, String(event.data.algorithm), event.ports[0]);
  });
})();
