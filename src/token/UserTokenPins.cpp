// Changing and unblocking the user PIN.

#include "UserToken.h"

#include "Pkcs11Call.h"

namespace {

// The SO PIN's failures have codes of their own: a page must not take them for the user PIN's.
constexpr std::int32_t soPinIncorrect = -7;
constexpr std::int32_t soPinLocked = -8;

Exception soLoginFailure(CK_RV rv) {
    switch (rv) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: // some tokens answer so for an SO PIN of another length
        return Exception(soPinIncorrect, "C_Login");
    case CKR_PIN_LOCKED:
        return Exception(soPinLocked, "C_Login");
    default:
        return Pkcs11Exception("C_Login", rv);
    }
}

} // namespace

void UserToken::requireAcceptedLength(CK_ULONG length, const char* function) {
    CK_SESSION_INFO sessionInfo{};
    pkcs11Call("C_GetSessionInfo", functionList->C_GetSessionInfo, session, &sessionInfo);
    CK_TOKEN_INFO info{};
    pkcs11Call("C_GetTokenInfo", functionList->C_GetTokenInfo, sessionInfo.slotID, &info);
    // A token that gives no maximum has none to check.
    const bool noMaximum = info.ulMaxPinLen == 0 || info.ulMaxPinLen == CK_UNAVAILABLE_INFORMATION;
    if (length < info.ulMinPinLen || (!noMaximum && length > info.ulMaxPinLen))
        throw Pkcs11Exception(function, CKR_PIN_LEN_RANGE);
}

void UserToken::setUserPin(CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength, CK_UTF8CHAR_PTR newPin,
                           CK_ULONG newLength) {
    if (newPin)
        requireAcceptedLength(newLength, "C_SetPIN");
    pkcs11Call("C_SetPIN", functionList->C_SetPIN, session, oldPin, oldLength, newPin, newLength);
}

void UserToken::initUserPin(CK_UTF8CHAR_PTR soPin, CK_ULONG soLength, CK_UTF8CHAR_PTR newPin,
                            CK_ULONG newLength) {
    if (newPin)
        requireAcceptedLength(newLength, "C_InitPIN");
    const CK_RV login = functionList->C_Login(session, CKU_SO, soPin, soLength);
    if (login != CKR_OK)
        throw soLoginFailure(login);
    // The SO is logged out whatever C_InitPIN answered; its failure is the one to report.
    const CK_RV set = functionList->C_InitPIN(session, newPin, newLength);
    const CK_RV logout = functionList->C_Logout(session);
    if (set != CKR_OK)
        throw Pkcs11Exception("C_InitPIN", set);
    if (logout != CKR_OK)
        throw Pkcs11Exception("C_Logout", logout);
}
