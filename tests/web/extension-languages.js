// The extension's own pages speak English and Russian: both message files hold every text the
// pages, the scripts and the manifest ask for (a key the browser does not find shows as an
// empty string, silently), with the same placeholders, and no text is left that nothing asks
// for. The page library's SITE_DENIED message quotes the prompt's Deny button in each language.
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");

const extension = process.argv[2];
const errors = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
const read = (name) => fs.readFileSync(path.join(extension, name), "utf8");
const languages = ["en", "ru"];
const messages = {};
for (const language of languages)
  messages[language] = JSON.parse(read(path.join("_locales", language, "messages.json")));

// The keys asked for: data-i18n="key" in the pages, keys named as texts in the scripts
// ("prompt…", "options…"), __MSG_key__ in the manifest.
const asked = new Set(["language"]);
const patterns = { html: /data-i18n="(\w+)"/g, js: /"((?:prompt|options)[A-Z]\w*)"/g,
                   json: /__MSG_(\w+)__/g };
for (const name of fs.readdirSync(extension)) {
  const pattern = patterns[path.extname(name).slice(1)];
  if (pattern)
    for (const match of read(name).matchAll(pattern))
      asked.add(match[1]);
}

const placeholders = (entry) => Object.keys(entry.placeholders || {}).sort().join(" ");
for (const language of languages) {
  const table = messages[language];
  for (const key of asked)
    assert.ok(table[key] && table[key].message.trim() !== "", `${language}: no text for ${key}`);
  for (const key of Object.keys(table)) {
    assert.ok(asked.has(key), `${language}: ${key} is asked for nowhere`);
    assert.strictEqual(placeholders(table[key]), placeholders(messages.en[key]),
                       `${language}: placeholders of ${key}`);
  }
  assert.strictEqual(table.language.message, language);
}

const denied = errors.errors.filter((e) => e.name === "SITE_DENIED")[0];
const quoted = { en: (t) => `"${t}"`, ru: (t) => `«${t}»` };
for (const language of languages) {
  const button = quoted[language](messages[language].promptDeny.message);
  assert.ok(denied.message[language].includes(button),
            `${language}: SITE_DENIED does not quote the Deny button ${button}`);
}
console.log("kv-test: PASS");
