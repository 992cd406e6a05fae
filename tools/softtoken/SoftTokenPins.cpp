// Logging in and changing PINs. The token file holds each user's count of wrong PINs and, once
// a PIN has been changed on the token, that PIN; until then the configuration's PIN applies.

#include "SoftToken.h"

#include "SecureWipe.h"

namespace softtoken {

namespace {

bool samePin(const std::string& expected, const std::string& entered) {
    // Compares every byte whatever the first difference, so timing does not reveal the PIN.
    if (expected.empty())
        return entered.empty();
    unsigned char difference = expected.size() == entered.size() ? 0 : 1;
    for (std::size_t i = 0; i < entered.size(); ++i)
        difference |= static_cast<unsigned char>(entered[i] ^ expected[i % expected.size()]);
    return difference == 0;
}

// A PIN wiped when it goes out of scope.
struct Secret {
    std::string text;
    ~Secret() { secureWipe(text); }
};

// The PIN the caller passed or, for a null one on a reader with a keypad, what the keypad
// enters: keypad, or CKR_FUNCTION_CANCELED when it enters nothing (the holder gave up).
CK_RV entered(const SlotConfig& config, CK_UTF8CHAR_PTR pin, CK_ULONG length,
              const std::optional<std::string>& keypad, Secret& out) {
    if (pin) {
        out.text.assign(reinterpret_cast<const char*>(pin), length);
        return CKR_OK;
    }
    if (length > 0 || !config.protectedPath)
        return CKR_ARGUMENTS_BAD;
    if (!keypad)
        return CKR_FUNCTION_CANCELED;
    out.text = *keypad;
    return CKR_OK;
}

const std::optional<std::string>& currentPin(const SlotConfig& config, const TokenFile& file,
                                             CK_USER_TYPE user) {
    if (user == CKU_SO)
        return file.soPin ? file.soPin : config.soPin;
    return file.pin ? file.pin : config.pin;
}

// Checks a PIN against the expected one, counting wrong ones up to the lock.
CK_RV verify(const std::string& expected, const std::string& pin, CK_ULONG& failures,
             CK_ULONG tries) {
    if (failures >= tries)
        return CKR_PIN_LOCKED;
    if (samePin(expected, pin)) {
        failures = 0;
        return CKR_OK;
    }
    ++failures;
    return CKR_PIN_INCORRECT;
}

// A new PIN, from the caller or the keypad, that the token can take.
CK_RV chooseNewPin(const SlotConfig& config, CK_UTF8CHAR_PTR pin, CK_ULONG length, Secret& out) {
    if (CK_RV rv = entered(config, pin, length, config.keypadNewPin, out))
        return rv;
    if (out.text.size() < kMinPinLength || out.text.size() > kMaxPinLength)
        return CKR_PIN_LEN_RANGE;
    return CKR_OK;
}

// The user's current PIN checked against what the caller (or the keypad) enters, counting a
// wrong one.
CK_RV checkCurrentPin(const SlotConfig& config, TokenFile& file, CK_USER_TYPE user,
                      CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    const std::optional<std::string>& expected = currentPin(config, file, user);
    if (!expected) // a token without an SO PIN has no SO login
        return user == CKU_USER ? CKR_USER_PIN_NOT_INITIALIZED : CKR_PIN_INCORRECT;
    // The simulated keypad "types" keypad-input for the user, the right PIN for the SO.
    Secret given;
    if (CK_RV rv =
            entered(config, pin, length,
                    user == CKU_USER && config.keypadInput ? config.keypadInput : expected, given))
        return rv;
    return verify(*expected, given.text, user == CKU_USER ? file.pinFailures : file.soPinFailures,
                  config.pinTries);
}

CK_FLAGS countFlags(CK_ULONG failures, CK_ULONG tries, CK_FLAGS low, CK_FLAGS final,
                    CK_FLAGS locked) {
    if (failures >= tries)
        return locked;
    if (failures + 1 == tries)
        return final | low;
    return failures > 0 ? low : 0;
}

} // namespace

CK_FLAGS SoftToken::pinFlags(const SlotConfig& config, const TokenFile& file) {
    CK_FLAGS flags = countFlags(file.pinFailures, config.pinTries, CKF_USER_PIN_COUNT_LOW,
                                CKF_USER_PIN_FINAL_TRY, CKF_USER_PIN_LOCKED) |
                     countFlags(file.soPinFailures, config.pinTries, CKF_SO_PIN_COUNT_LOW,
                                CKF_SO_PIN_FINAL_TRY, CKF_SO_PIN_LOCKED);
    if (currentPin(config, file, CKU_USER))
        flags |= CKF_USER_PIN_INITIALIZED;
    return flags;
}

CK_RV SoftToken::login(CK_SESSION_HANDLE handle, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin,
                       CK_ULONG length) {
    const Session* session = findSession(handle);
    if (!session)
        return CKR_SESSION_HANDLE_INVALID;
    if (user != CKU_USER && user != CKU_SO)
        return CKR_USER_TYPE_INVALID;
    Slot& slot = slots_[session->slot];
    if (slot.loggedIn == user)
        return CKR_USER_ALREADY_LOGGED_IN;
    if (slot.loggedIn != KV_NOBODY)
        return CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
    if (user == CKU_SO)
        for (const auto& [h, s] : sessions_)
            if (s.slot == session->slot && !(s.flags & CKF_RW_SESSION))
                return CKR_SESSION_READ_ONLY_EXISTS;
    CK_RV verdict = CKR_OK;
    const CK_RV rv = store_.update(slot.config.serial, [&](TokenFile& file) {
        verdict = checkCurrentPin(slot.config, file, user, pin, length);
        return CKR_OK;
    });
    if (rv != CKR_OK)
        return rv;
    if (verdict != CKR_OK)
        return verdict;
    slot.loggedIn = user;
    return CKR_OK;
}

CK_RV SoftToken::setPin(CK_SESSION_HANDLE handle, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength,
                        CK_UTF8CHAR_PTR newPin, CK_ULONG newLength) {
    const Session* session = findSession(handle);
    if (!session)
        return CKR_SESSION_HANDLE_INVALID;
    if (!(session->flags & CKF_RW_SESSION))
        return CKR_SESSION_READ_ONLY;
    const Slot& slot = slots_[session->slot];
    const CK_USER_TYPE user = slot.loggedIn == CKU_SO ? CKU_SO : CKU_USER;
    // A new PIN the token cannot take costs no try of the old one.
    Secret chosen;
    if (CK_RV rv = chooseNewPin(slot.config, newPin, newLength, chosen))
        return rv;
    CK_RV verdict = CKR_OK;
    const CK_RV rv = store_.update(slot.config.serial, [&](TokenFile& file) {
        verdict = checkCurrentPin(slot.config, file, user, oldPin, oldLength);
        if (verdict == CKR_OK)
            (user == CKU_USER ? file.pin : file.soPin) = chosen.text;
        return CKR_OK;
    });
    return rv != CKR_OK ? rv : verdict;
}

CK_RV SoftToken::initPin(CK_SESSION_HANDLE handle, CK_UTF8CHAR_PTR pin, CK_ULONG length) {
    const Session* session = findSession(handle);
    if (!session)
        return CKR_SESSION_HANDLE_INVALID;
    if (!(session->flags & CKF_RW_SESSION))
        return CKR_SESSION_READ_ONLY;
    const Slot& slot = slots_[session->slot];
    if (slot.loggedIn != CKU_SO)
        return CKR_USER_NOT_LOGGED_IN;
    Secret chosen;
    if (CK_RV rv = chooseNewPin(slot.config, pin, length, chosen))
        return rv;
    return store_.update(slot.config.serial, [&](TokenFile& file) {
        file.pin = chosen.text;
        file.pinFailures = 0;
        return CKR_OK;
    });
}

} // namespace softtoken
