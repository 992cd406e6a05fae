/*
 * Implements a token behind a keypad reader. Every PIN argument is ignored and null pointers with
 * length zero are passed, so the reader collects each PIN itself.
 */
#include "Pinpad.h"

Pinpad::Pinpad(Pkcs11& module, CK_SLOT_ID slot) : UserToken(module, slot) {}

Bytes Pinpad::sign(const std::string& name, const Bytes& data) {
    return signWith(CKM_GOSTR3410_WITH_GOSTR3411, name, data);
}

Bytes Pinpad::hashSign(const std::string& name, const Bytes& data) {
    // Delegating to sign gives both calls the same mechanism, so the token always hashes the data.
    return sign(name, data);
}

void Pinpad::login(std::int32_t, const std::string&, const std::string&) {
    if (isLoggedIn())
        return;
    userLogin(nullptr, 0);
}

void Pinpad::changePin(const std::string&, const std::string&, const std::string&) {
    setUserPin(nullptr, 0, nullptr, 0);
}

void Pinpad::unblockPin(const std::string&, const std::string&, const std::string&) {
    initUserPin(nullptr, 0, nullptr, 0);
}
