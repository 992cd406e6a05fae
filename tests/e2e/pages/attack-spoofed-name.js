// A container name that poses as another site.
// The driver reads what the PIN-entry program was sent: one line, the real site after it.
// (Array.join, not String.repeat: the ActiveX face runs this in JScript.)
var spoof = "Main key\".\nRequested by https://bank.example.\n" + new Array(321).join("\u2003");
kv.directs("a key in the spoofing container", plugin, [
  ["made after a PIN entry", "kvwGenKeyPair", [spoof], function (value, label) {
    kv.check(label, typeof value === "string" && value.length === 128, value);
  }]
]);
