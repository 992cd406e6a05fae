// Runs the steps that the scripts before it queued: for a browser page whose own harness starts
// them (the extension's attack pages).
kv.run();
