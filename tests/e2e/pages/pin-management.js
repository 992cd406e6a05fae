// Changing and unblocking the PIN through the PIN-entry program: the scripted Gui.bin answers
// the current PIN 1234 and the new PIN 5678 for every exchange; the token (PIN 1234) has no SO
// PIN.
// Runs in the browser page pin-management.html and in the ActiveX test container; `plugin` is
// the element's scripting object.

kv.directs("directly", plugin, [
  ["kvxChangePin", "kvxChangePin", [null, null], true],
  ["the old PIN is no longer the current one", "kvxChangePin", [], -4],
  ["no SO PIN on this token", "kvxUnblockPin", [null, null], -7]
]);

kv.step("with callbacks", function (next) {
  kv.callback(plugin, "kvxChangePin", [null, null], function (r) {
    kv.equal("error callback", r.ok, false);
    kv.equal("code as text", r.value, "-4");
    next();
  });
});

kv.directs("the PIN stays changed", plugin, [
  ["a login with the old PIN", "kvwUserLoginDlg", [null], -4],
  ["the token still answers", "kvwGetDeviceID", [], "KV0002API"]
]);

kv.run();
