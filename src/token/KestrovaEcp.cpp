/*
 * Implements a token whose PINs come either from the page or from the PIN-entry program in the
 * plug-in directory, and passes them to UserToken's login and PIN calls. sign and hashSign differ
 * only in the mechanism they pass to signWith, which finds the container's private key by name.
 * login asks for a PIN only when this object has not logged in yet. changePin and unblockPin first
 * settle both PINs through askPinPair and only then reach the token.
 */
#include "KestrovaEcp.h"

#include "Exception.h"
#include "PinRequest.h"
#include "SecureWipe.h"
#include "inputPin.h"

KestrovaEcp::KestrovaEcp(Pkcs11& module, CK_SLOT_ID slot, const std::wstring& pluginDirectory,
                         PinEntryAbort* pinEntry)
    : UserToken(module, slot), pluginDirectory(pluginDirectory), pinEntry(pinEntry) {}

Bytes KestrovaEcp::sign(const std::string& name, const Bytes& data) {
    return signWith(CKM_GOSTR3410, name, data);
}

Bytes KestrovaEcp::hashSign(const std::string& name, const Bytes& data) {
    return signWith(CKM_GOSTR3410_WITH_GOSTR3411, name, data);
}

void KestrovaEcp::login(std::int32_t mode, const std::string& text, const std::string& pin) {
    if (isLoggedIn())
        return;
    std::string entered = inputPin(pluginDirectory, mode, text, pin, pinEntry);
    // The destructor wipes the entered PIN even when userLogin throws. Because it is declared
    // after entered, it runs before that string is destroyed.
    struct Wipe {
        std::string& secret;
        ~Wipe() { secureWipe(secret); }
    } wipe{entered};
    userLogin(reinterpret_cast<CK_UTF8CHAR_PTR>(&entered[0]),
              static_cast<CK_ULONG>(entered.size()));
}

namespace {

CK_UTF8CHAR_PTR pinBytes(std::string& pin) {
    return reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data());
}

} // namespace

void KestrovaEcp::askPinPair(std::int32_t mode, const std::string& text, const std::string& first,
                             const std::string& second, PinPair& pins) {
    // A page that gives only one PIN, for example an old PIN "1234" and an empty new one, is
    // refused before anything is asked or sent.
    if (first.empty() != second.empty())
        throw Exception(-9, "inputPin");
    // Both PINs empty means both come from the program's answer for this mode, not from the page.
    if (first.empty()) {
        inputPinPair(pluginDirectory, mode, text, pins, pinEntry);
        return;
    }
    pins.first = first;
    pins.second = second;
}

void KestrovaEcp::changePin(const std::string& text, const std::string& oldPin,
                            const std::string& newPin) {
    PinPair pins;
    askPinPair(kChangePinMode, text, oldPin, newPin, pins);
    // pinBytes needs a mutable string because the PKCS#11 prototypes take non-const pointers. The
    // pins are members of the local PinPair, so they stay alive through the call.
    setUserPin(pinBytes(pins.first), static_cast<CK_ULONG>(pins.first.size()),
               pinBytes(pins.second), static_cast<CK_ULONG>(pins.second.size()));
}

void KestrovaEcp::unblockPin(const std::string& text, const std::string& soPin,
                             const std::string& newPin) {
    PinPair pins;
    askPinPair(kUnblockPinMode, text, soPin, newPin, pins);
    initUserPin(pinBytes(pins.first), static_cast<CK_ULONG>(pins.first.size()),
                pinBytes(pins.second), static_cast<CK_ULONG>(pins.second.size()));
}
