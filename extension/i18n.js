// The extension's pages in the browser's language: every element marked data-i18n="key" shows
// the message of that key, and the document says which language it is in.
"use strict";

function text(key, substitutions) {
  return (globalThis.browser || globalThis.chrome).i18n.getMessage(key, substitutions);
}

function localize(document) {
  document.documentElement.lang = text("language");
  for (const element of document.querySelectorAll("[data-i18n]"))
    element.textContent = text(element.dataset.i18n);
}
