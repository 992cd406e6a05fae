"use strict";
const api = globalThis.browser || globalThis.chrome;

function row(cells, button) {
  const tr = document.createElement("tr");
  for (const cell of cells) {
    const td = document.createElement("td");
    td.textContent = cell;
    tr.appendChild(td);
  }
  if (button) {
    const td = document.createElement("td");
    td.appendChild(button);
    tr.appendChild(td);
  }
  return tr;
}

// Takes an answer back: the site is asked again on its next call.
function revokeButton(origin, revoke, label) {
  const button = document.createElement("button");
  button.textContent = text(label);
  button.dataset.origin = origin;
  button.addEventListener("click", async () => {
    await revoke(origin);
    show();
  });
  return button;
}

async function revokeForSession(key) {
  const { session = {} } = await api.storage.session.get("session");
  delete session[key];
  await api.storage.session.set({ session });
}

async function show() {
  const body = document.getElementById("sites");
  body.textContent = "";
  const lasting = (await Grants.all()).sort((a, b) => (a[0] < b[0] ? -1 : 1));
  for (const [key, answer] of lasting)
    body.appendChild(row([key, text(answer === "allow" ? "optionsAllowedAlways" : "optionsDenied")],
                         revokeButton(key, Grants.remove,
                                      answer === "allow" ? "optionsRevoke" : "optionsUndoDeny")));
  if (api.storage.session) {
    const { session = {} } = await api.storage.session.get("session");
    for (const key of Object.keys(session).sort())
      body.appendChild(row([key, text("optionsAllowedSession")],
                           revokeButton(key, revokeForSession, "optionsRevoke")));
  }
  document.getElementById("none").hidden = body.children.length > 0;

  const rules = document.getElementById("policy");
  rules.textContent = "";
  let managed = {};
  try {
    managed = await api.storage.managed.get(null);
  } catch (e) {
    // No policy.
  }
  const policy = readPolicy(managed);
  for (const origin of policy.allowed)
    rules.appendChild(row([origin, text("optionsPolicyAllowed")]));
  for (const origin of policy.blocked)
    rules.appendChild(row([origin, text("optionsPolicyBlocked")]));
  for (const [site, frames] of policy.frames)
    for (const frame of frames)
      rules.appendChild(row([grantKey(site, frame), text("optionsPolicyFrame")]));
  for (const origin of policy.pinArgument)
    rules.appendChild(row([origin, text("optionsPolicyPinArgument")]));
  if (!policy.localhost)
    rules.appendChild(row(["http://localhost, http://127.0.0.1", text("optionsPolicyNoLocalhost")]));
  // Entries that name no origin are ignored; say so, rather than let them seem to work.
  const refused = document.getElementById("refused");
  refused.textContent = "";
  for (const entry of policy.refused) {
    const item = document.createElement("li");
    item.textContent = text("optionsPolicyRefused", [entry]);
    refused.appendChild(item);
  }
}

localize(document);
show();
