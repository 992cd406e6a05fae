#pragma once

#include "Token.h"

// A Token that remembers whether it logged the user in, so that closing always logs out first.
class UserToken : public Token {
public:
    ~UserToken() override;

    // Logs out if logged in, then closes the session. The session is closed and the lock
    // released even when C_Logout fails; that failure is then passed on.
    void close() override;
    // C_Logout when this object logged in; a failure leaves it logged in.
    void logout() override;

protected:
    using Token::Token;

    // C_Login as the user, once per object; pin null leaves the PIN to the reader's keypad.
    void userLogin(CK_UTF8CHAR_PTR pin, CK_ULONG length);
    bool isLoggedIn() const { return loggedIn; }
    // C_SetPIN of the user PIN; null PINs leave both to the reader's keypad.
    void setUserPin(CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLength, CK_UTF8CHAR_PTR newPin,
                    CK_ULONG newLength);
    // C_Login as the SO, C_InitPIN, C_Logout; null PINs leave them to the reader's keypad. A
    // wrong or locked SO PIN fails with a code of its own (-7, -8), never the user PIN's.
    void initUserPin(CK_UTF8CHAR_PTR soPin, CK_ULONG soLength, CK_UTF8CHAR_PTR newPin,
                     CK_ULONG newLength);

private:
    // A new PIN the token cannot take is refused before any old PIN is tried (CKR_PIN_LEN_RANGE
    // as from the named function), so it costs no try.
    void requireAcceptedLength(CK_ULONG length, const char* function);

    bool loggedIn = false;
};
