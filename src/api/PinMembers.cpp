/*
 * Each kvx member copies the PINs into SecretText and hands a closure to call. The closure runs
 * doChangePin or doUnblockPin, which open the token, do the one operation, close it and return
 * true. A PIN the page leaves out reaches them as empty text.
 */
#include "Pkcs11.h"
#include "SecretText.h"
#include "Token.h"
#include "kestrova.h"
#include "kestrovaAPI.h"

// Changing the user PIN, and unblocking it with the SO PIN. The page passes both PINs or
// neither; without them the PIN-entry program (or the reader's keypad) asks, naming the site.

FB::variant kestrovaAPI::kvxChangePin(const OptionalText& oldPin, const OptionalText& newPin,
                                      const Callback& success, const Callback& error) {
    const SecretText from(oldPin.value_or(std::string()));
    const SecretText to(newPin.value_or(std::string()));
    // The closure captures copies of the SecretText values, not the page's arguments, so the PINs
    // are still there when it runs.
    return call([this, from, to] { return doChangePin(from.text(), to.text()); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::kvxUnblockPin(const OptionalText& soPin, const OptionalText& newPin,
                                       const Callback& success, const Callback& error) {
    const SecretText so(soPin.value_or(std::string()));
    const SecretText to(newPin.value_or(std::string()));
    return call([this, so, to] { return doUnblockPin(so.text(), to.text()); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::doChangePin(const std::string& oldPin, const std::string& newPin) {
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    // The prompt text is built from an empty name, because a PIN belongs to the token and not to
    // one container.
    token->changePin(pinText(std::string()), oldPin, newPin);
    token->close();
    return true;
}

FB::variant kestrovaAPI::doUnblockPin(const std::string& soPin, const std::string& newPin) {
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    token->unblockPin(pinText(std::string()), soPin, newPin);
    token->close();
    return true;
}
