// Changing the user and SO PINs (C_SetPIN), a new user PIN from the SO (C_InitPIN), and the SO's
// own count of wrong PINs.

#include "SoftTokenFixture.h"

namespace {

// Points into the string's own buffer without copying, so the string must outlive the call that
// uses the pointer.
CK_UTF8CHAR_PTR text(std::string& s) {
    return reinterpret_cast<CK_UTF8CHAR_PTR>(s.data());
}

// Masks that isolate one PIN's warning bits from the other flags, so each check sees only the
// user's or only the SO's state.
const CK_FLAGS userPinFlags = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED;
const CK_FLAGS soPinFlags = CKF_SO_PIN_COUNT_LOW | CKF_SO_PIN_FINAL_TRY | CKF_SO_PIN_LOCKED;

class PinChangeTest : public SoftTokenTest {
protected:
    // Taking the PINs by value keeps the buffers that text() points into alive for the whole
    // C_SetPIN call; lengths come from size(), so no terminator is needed.
    CK_RV setPin(CK_SESSION_HANDLE session, std::string oldPin, std::string newPin) {
        return p11->C_SetPIN(session, text(oldPin), oldPin.size(), text(newPin), newPin.size());
    }
    CK_RV soLogin(CK_SESSION_HANDLE session, std::string pin) {
        return p11->C_Login(session, CKU_SO, text(pin), pin.size());
    }
    CK_RV initPin(CK_SESSION_HANDLE session, std::string pin) {
        return p11->C_InitPIN(session, text(pin), pin.size());
    }
    CK_FLAGS tokenFlags() {
        CK_TOKEN_INFO info;
        EXPECT_EQ(p11->C_GetTokenInfo(0, &info), CKR_OK);
        return info.flags;
    }
    // Whether the user PIN logs in now (logging out again).
    bool userPinIs(const std::string& pin) {
        const CK_SESSION_HANDLE s = openSession();
        const CK_RV rv = login(s, pin);
        EXPECT_TRUE(rv == CKR_OK || rv == CKR_PIN_INCORRECT) << rv;
        if (rv == CKR_OK)
            p11->C_Logout(s);
        p11->C_CloseSession(s);
        return rv == CKR_OK;
    }
};

} // namespace

TEST_F(PinChangeTest, SetPinInAPublicSession) {
    struct Case {
        const char* what;
        std::string oldPin, newPin;
        CK_RV rv;
        CK_ULONG failures; // wrong user PINs counted
    };
    // These cases bound new PIN lengths at 4 to 32: "0000" and 32 sevens pass, "567" and 33 sevens
    // fail. The length is checked before the old PIN, since a wrong old PIN with a one-character
    // new one gives PIN_LEN_RANGE and counts no failure.
    const Case cases[] = {
        {"changed", "1234", "5678", CKR_OK, 0},
        {"shortest", "1234", "0000", CKR_OK, 0},
        {"longest", "1234", std::string(32, '7'), CKR_OK, 0},
        {"wrong old PIN", "4321", "5678", CKR_PIN_INCORRECT, 1},
        {"new PIN too short", "1234", "567", CKR_PIN_LEN_RANGE, 0},
        {"new PIN too long", "1234", std::string(33, '7'), CKR_PIN_LEN_RANGE, 0},
        {"wrong old PIN and a new one too short", "4321", "5", CKR_PIN_LEN_RANGE, 0},
        {"empty new PIN", "1234", "", CKR_PIN_LEN_RANGE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh token whose PIN is 1234; removing the token file at the end keeps
        // a change from carrying into the next case.
        writeSingleToken();
        initialize();
        const CK_SESSION_HANDLE session = openSession();
        EXPECT_EQ(setPin(session, c.oldPin, c.newPin), c.rv);
        EXPECT_EQ(status().pinFailures, c.failures);
        EXPECT_EQ(userPinIs(c.rv == CKR_OK ? c.newPin : "1234"), true);
        if (c.rv != CKR_OK) {
            // A refused change must leave the new PIN unusable as well as the old one working.
            EXPECT_FALSE(userPinIs(c.newPin));
        }
        finalize();
        std::filesystem::remove(dir / "token-0123456789.dat");
    }
}

TEST_F(PinChangeTest, SetPinRefusals) {
    writeSingleToken("pin-tries = 2\n");
    initialize();
    const CK_SESSION_HANDLE ro = openSession(0, CKF_SERIAL_SESSION);
    EXPECT_EQ(setPin(ro, "1234", "5678"), CKR_SESSION_READ_ONLY);
    // A handle that was never issued is refused before the PIN arguments are looked at.
    EXPECT_EQ(p11->C_SetPIN(ro + 100, nullptr, 0, nullptr, 0), CKR_SESSION_HANDLE_INVALID);
    const CK_SESSION_HANDLE rw = openSession();
    // Null PINs ask a keypad, and this reader has none.
    std::string pin = "5678";
    EXPECT_EQ(p11->C_SetPIN(rw, nullptr, 0, text(pin), pin.size()), CKR_ARGUMENTS_BAD);
    EXPECT_EQ(p11->C_SetPIN(rw, nullptr, 4, text(pin), pin.size()), CKR_ARGUMENTS_BAD);

    // Wrong old PINs lock the PIN as wrong logins do; the right one is refused afterwards.
    EXPECT_EQ(setPin(rw, "0000", "5678"), CKR_PIN_INCORRECT);
    // With pin-tries = 2, one wrong PIN leaves one try, so both COUNT_LOW and FINAL_TRY are set;
    // the second wrong try locks it.
    EXPECT_EQ(tokenFlags() & userPinFlags, CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY);
    EXPECT_EQ(setPin(rw, "0000", "5678"), CKR_PIN_INCORRECT);
    EXPECT_EQ(setPin(rw, "1234", "5678"), CKR_PIN_LOCKED);
    EXPECT_EQ(tokenFlags() & userPinFlags, CKF_USER_PIN_LOCKED);
    EXPECT_EQ(login(rw, "1234"), CKR_PIN_LOCKED);
}

TEST_F(PinChangeTest, AChangedPinOutlivesARestartAndAReconfiguration) {
    writeSingleToken();
    initialize();
    CK_SESSION_HANDLE session = openSession();
    ASSERT_EQ(login(session, "1234"), CKR_OK);
    // A user who is logged in may change the PIN and stays logged in afterwards.
    ASSERT_EQ(setPin(session, "1234", "new-pin-1"), CKR_OK); // the logged-in user's own
    EXPECT_EQ(status().loggedIn, CKU_USER);
    finalize();
    // The configuration still says 1234; the token's own PIN wins.
    writeSingleToken("pin-tries = 5\n");
    initialize();
    EXPECT_FALSE(userPinIs("1234"));
    EXPECT_TRUE(userPinIs("new-pin-1"));
}

TEST_F(PinChangeTest, TheSecurityOfficerUnblocksTheUserPin) {
    writeSingleToken("so-pin = 87654321\npin-tries = 2\n");
    initialize();
    const CK_SESSION_HANDLE session = openSession();
    // Before an SO login, C_InitPIN is refused, even from a public session.
    EXPECT_EQ(initPin(session, "5678"), CKR_USER_NOT_LOGGED_IN);
    ASSERT_EQ(login(session, "0000"), CKR_PIN_INCORRECT);
    ASSERT_EQ(login(session, "0000"), CKR_PIN_INCORRECT);
    ASSERT_EQ(tokenFlags() & userPinFlags, CKF_USER_PIN_LOCKED);

    ASSERT_EQ(soLogin(session, "87654321"), CKR_OK);
    // C_InitPIN keeps the same 4 to 32 length range, and a refused call leaves the lock in place.
    EXPECT_EQ(initPin(session, "567"), CKR_PIN_LEN_RANGE);
    EXPECT_EQ(initPin(session, std::string(33, '5')), CKR_PIN_LEN_RANGE);
    EXPECT_EQ(tokenFlags() & userPinFlags, CKF_USER_PIN_LOCKED);
    ASSERT_EQ(initPin(session, "5678"), CKR_OK);
    // A successful C_InitPIN clears the lock flags and resets the user's failure count.
    EXPECT_EQ(tokenFlags() & userPinFlags, 0u);
    EXPECT_EQ(status().pinFailures, 0u);
    ASSERT_EQ(p11->C_Logout(session), CKR_OK);
    EXPECT_TRUE(userPinIs("5678"));
    EXPECT_FALSE(userPinIs("1234"));

    const CK_SESSION_HANDLE user = openSession();
    ASSERT_EQ(login(user, "5678"), CKR_OK);
    EXPECT_EQ(initPin(user, "1111"), CKR_USER_NOT_LOGGED_IN); // only the SO sets one
}

TEST_F(PinChangeTest, TheSecurityOfficerPinCountsAndChanges) {
    writeSingleToken("so-pin = 87654321\npin-tries = 3\n");
    initialize();
    const CK_SESSION_HANDLE session = openSession();
    EXPECT_EQ(soLogin(session, "00000000"), CKR_PIN_INCORRECT);
    // With pin-tries = 3, one wrong SO PIN leaves two tries, so only COUNT_LOW is set, not
    // FINAL_TRY.
    EXPECT_EQ(tokenFlags() & soPinFlags, CKF_SO_PIN_COUNT_LOW);
    EXPECT_EQ(tokenFlags() & userPinFlags, 0u); // the user's count is its own
    ASSERT_EQ(soLogin(session, "87654321"), CKR_OK);
    EXPECT_EQ(tokenFlags() & soPinFlags, 0u);

    // Logged in as SO, C_SetPIN changes the SO PIN and leaves the user's.
    ASSERT_EQ(setPin(session, "87654321", "so-new-1"), CKR_OK);
    ASSERT_EQ(p11->C_Logout(session), CKR_OK);
    EXPECT_TRUE(userPinIs("1234"));
    // After the change, the old SO PIN counts as wrong: it and two more wrong tries use up all
    // three and lock the SO PIN, and the new one is then refused.
    EXPECT_EQ(soLogin(session, "87654321"), CKR_PIN_INCORRECT);
    EXPECT_EQ(soLogin(session, "00000000"), CKR_PIN_INCORRECT);
    EXPECT_EQ(soLogin(session, "00000000"), CKR_PIN_INCORRECT);
    EXPECT_EQ(tokenFlags() & soPinFlags, CKF_SO_PIN_LOCKED);
    EXPECT_EQ(soLogin(session, "so-new-1"), CKR_PIN_LOCKED);
    EXPECT_TRUE(userPinIs("1234"));
}

TEST_F(PinChangeTest, AKeypadEntersBothPins) {
    // Slot K1 has a keypad that enters 4444 as the new PIN; slot K2 is also protected-path but has
    // no keypad-new-pin, so its keypad supplies no new PIN.
    writeConfig("[slot]\nlabel = K\nserial = K1\npin = 1234\nso-pin = 87654321\npresent = yes\n"
                "protected-path = yes\nkeypad-new-pin = 4444\n"
                "[slot]\nlabel = K\nserial = K2\npin = 1234\npresent = yes\n"
                "protected-path = yes\n");
    initialize();
    const CK_SESSION_HANDLE first = openSession(0);
    // Null PINs with a protected path let the keypad supply both the old and the new PIN.
    ASSERT_EQ(p11->C_SetPIN(first, nullptr, 0, nullptr, 0), CKR_OK);
    EXPECT_EQ(login(first, "4444"), CKR_OK);
    ASSERT_EQ(p11->C_Logout(first), CKR_OK);
    ASSERT_EQ(p11->C_Login(first, CKU_SO, nullptr, 0), CKR_OK);
    // The keypad enters the new user PIN for the SO too.
    EXPECT_EQ(p11->C_InitPIN(first, nullptr, 0), CKR_OK);

    // A keypad whose holder enters no new PIN cancels; nothing changes.
    const CK_SESSION_HANDLE second = openSession(1);
    // The cancel counts no failure and keeps the configured PIN working.
    EXPECT_EQ(p11->C_SetPIN(second, nullptr, 0, nullptr, 0), CKR_FUNCTION_CANCELED);
    EXPECT_EQ(status(1).pinFailures, 0u);
    EXPECT_EQ(login(second, "1234"), CKR_OK);
}

TEST_F(PinChangeTest, ATokenFileFromBeforePinChangesKeepsTheConfiguredPins) {
    // Its file holds no PINs, and the configuration no SO PIN: there is no SO login.
    std::filesystem::copy_file(std::filesystem::u8path(KV_OLD_TOKEN_FILE),
                               dir / "token-0123456789.dat");
    writeSingleToken();
    initialize();
    CK_SESSION_HANDLE session = openSession();
    // Without an SO PIN, an SO login is refused with PIN_INCORRECT but sets no SO warning flag.
    EXPECT_EQ(soLogin(session, "87654321"), CKR_PIN_INCORRECT);
    EXPECT_EQ(tokenFlags() & soPinFlags, 0u);
    ASSERT_EQ(setPin(session, "1234", "5678"), CKR_OK);
    finalize();
    initialize();
    session = openSession();
    ASSERT_EQ(login(session, "5678"), CKR_OK);
    // After a PIN change and a restart, all three objects of the old token file remain.
    EXPECT_EQ(find(session, {}).size(), 3u); // its objects are all there
}

TEST_F(PinChangeTest, AnAdapterPassesPinChangesOn) {
    writeConfig(adapterInFrontOfACopy());
    initialize();
    const CK_SESSION_HANDLE session = openSession();
    // The adapter's configured PIN is 4321 here, and after the change only the new PIN logs in
    // through it.
    ASSERT_EQ(setPin(session, "4321", "8765"), CKR_OK);
    EXPECT_EQ(login(session, "4321"), CKR_PIN_INCORRECT);
    EXPECT_EQ(login(session, "8765"), CKR_OK);
}
