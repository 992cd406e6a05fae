// Changing the user PIN and unblocking it with the SO PIN, with the PINs from the page, from the
// PIN-entry program, and from a reader's keypad. Whatever fails leaves the token's PINs as they
// were.
#include "ApiFixture.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string soPin = "87654321";

// A PIN argument, or left out.
FB::variant pinArgument(const char* pin) {
    return pin ? FB::variant(std::string(pin)) : FB::variant();
}

class PinManagementTest : public ApiFixture {
protected:
    void SetUp() override {
        configure(pinSlot() + "so-pin = " + soPin + "\npin-tries = 3\n");
        createPlugin();
    }

    // The result as a code: 0 for the plug-in's true, else the failure.
    int outcome(const std::string& method, const char* first, const char* second) {
        const FB::variant result = call(method, {pinArgument(first), pinArgument(second)});
        if (result.holds<bool>()) {
            EXPECT_TRUE(result.convert_to<bool>());
            return 0;
        }
        return result.convert_to<int>();
    }

    // A login with the page's PIN, which the PIN-entry program passes on as the real one does.
    FB::variant login(const std::string& pin) {
        gui.setScript("read\nline 0\ninputline 2\n");
        return call("kvwUserLoginDlg", {pin});
    }

    // Whether the token takes pin for a login now.
    bool userPinIs(const std::string& pin) {
        const FB::variant result = login(pin);
        return result.holds<bool>() && result.convert_to<bool>();
    }

    void lockUserPin() {
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(login("0000").convert_to<int>(), -4);
        ASSERT_EQ(login("1234").convert_to<int>(), -5);
    }

    // The token as it was configured: no PIN changed on it, no wrong PIN counted.
    void resetToken() { std::filesystem::remove(tokenDir / "token-0123456789AB.dat"); }

    // The PIN-entry program's record starts again.
    void clearRecord() { std::filesystem::remove(gui.path() / "Gui.record"); }
};

struct Case {
    const char* what;
    const char* first; // the current (or SO) PIN the page passes, or nullptr
    const char* second;
    int code;              // 0 when the change is made
    const char* pinAfter;  // the user PIN that logs in afterwards
    unsigned long counted; // wrong user PINs counted
};

TEST_F(PinManagementTest, ChangeWithThePagesPins) {
    const std::string tooLong(33, '5');
    const Case cases[] = {
        {"changed", "1234", "5678", 0, "5678", 0},
        {"the longest new PIN", "1234", "12345678901234567890123456789012", 0,
         "12345678901234567890123456789012", 0},
        {"wrong old PIN", "0000", "5678", -4, "1234", 1},
        {"new PIN too short", "1234", "567", -6, "1234", 0},
        {"new PIN too long", "1234", tooLong.c_str(), -6, "1234", 0},
        {"too short, and a wrong old PIN that is not tried", "0000", "567", -6, "1234", 0},
        {"only the old PIN", "1234", nullptr, -9, "1234", 0},
        {"only the new PIN", nullptr, "5678", -9, "1234", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetToken();
        clearRecord();
        EXPECT_EQ(outcome("kvxChangePin", c.first, c.second), c.code);
        // The page's PINs need no dialog.
        EXPECT_THAT(recorded("args "), IsEmpty());
        expectIdle();
        EXPECT_EQ(status().pinFailures, c.counted);
        EXPECT_TRUE(userPinIs(c.pinAfter));
        if (c.code != 0 && c.second) {
            EXPECT_FALSE(userPinIs(c.second));
        }
    }
}

TEST_F(PinManagementTest, ChangeThroughTheDialog) {
    struct DialogCase {
        const char* what;
        const char* script;
        int code;
        const char* pinAfter;
    };
    const DialogCase cases[] = {
        {"changed", "read\nline 0\nline 1234\nline 5678\n", 0, "5678"},
        {"new entries differ", "read\nline -62\n", -62, "1234"},
        {"cancelled", "read\nline -60\n", -60, "1234"},
        {"wrong old PIN", "read\nline 0\nline 0000\nline 5678\n", -4, "1234"},
        {"new PIN too short", "read\nline 0\nline 1234\nline 12\n", -6, "1234"},
        {"an answer with one PIN only", "read\nline 0\nline 1234\n", -50, "1234"},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        resetToken();
        clearRecord();
        gui.setScript(c.script);
        EXPECT_EQ(outcome("kvxChangePin", nullptr, nullptr), c.code);
        // Mode 5 and no display text; nothing of the page's follows the request.
        EXPECT_THAT(recorded("stdin"), ElementsAre("stdin 5", "stdin ", "stdin-end"));
        expectIdle();
        EXPECT_TRUE(userPinIs(c.pinAfter));
    }
}

TEST_F(PinManagementTest, UnblockWithTheSoPin) {
    const Case cases[] = {
        {"unblocked", soPin.c_str(), "5678", 0, "5678", 0},
        {"wrong SO PIN", "00000000", "5678", -7, nullptr, 3},
        {"new PIN too short", soPin.c_str(), "567", -6, nullptr, 3},
        {"only the SO PIN", soPin.c_str(), nullptr, -9, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetToken();
        lockUserPin();
        EXPECT_EQ(outcome("kvxUnblockPin", c.first, c.second), c.code);
        expectIdle();
        EXPECT_EQ(status().pinFailures, c.counted);
        if (c.pinAfter) {
            EXPECT_TRUE(userPinIs(c.pinAfter));
            EXPECT_FALSE(userPinIs("1234"));
        } else {
            EXPECT_EQ(login("1234").convert_to<int>(), -5);
        }
    }
}

TEST_F(PinManagementTest, TheSoPinLocksAndATokenWithoutOneRefusesIt) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(outcome("kvxUnblockPin", "00000000", "5678"), -7);
    EXPECT_EQ(outcome("kvxUnblockPin", soPin.c_str(), "5678"), -8);
    EXPECT_TRUE(userPinIs("1234"));

    configure(pinSlot());
    resetToken();
    EXPECT_EQ(outcome("kvxUnblockPin", soPin.c_str(), "5678"), -7);
    expectIdle();
    EXPECT_TRUE(userPinIs("1234"));
}

TEST_F(PinManagementTest, UnblockThroughTheDialog) {
    lockUserPin();
    clearRecord();
    gui.setScript("read\nline 0\nline " + soPin + "\nline 5678\n");
    EXPECT_EQ(outcome("kvxUnblockPin", nullptr, nullptr), 0);
    EXPECT_THAT(recorded("stdin"), ElementsAre("stdin 6", "stdin ", "stdin-end"));
    expectIdle();
    EXPECT_TRUE(userPinIs("5678"));
}

TEST_F(PinManagementTest, AKeypadAsksForEveryPin) {
    configure(pinpadSlot() + "so-pin = " + soPin + "\nkeypad-new-pin = 4444\n");
    clearRecord();
    // The page's PINs are not used: the reader asks.
    EXPECT_EQ(outcome("kvxChangePin", "0000", "1111"), 0);
    expectIdle();
    // The keypad still enters 1234 for a login, which is no longer the PIN.
    EXPECT_EQ(call("kvwUserLoginDlg").convert_to<int>(), -4);
    EXPECT_EQ(outcome("kvxUnblockPin", nullptr, nullptr), 0);
    EXPECT_EQ(status().pinFailures, 0u);
    expectIdle();
    EXPECT_THAT(recorded("args "), IsEmpty());

    // A holder who enters no new PIN cancels on the reader.
    configure(pinpadSlot() + "so-pin = " + soPin + "\n");
    resetToken();
    EXPECT_EQ(outcome("kvxChangePin", nullptr, nullptr), -160);
    EXPECT_TRUE(call("kvwUserLoginDlg").convert_to<bool>());
    EXPECT_THAT(recorded("stdin 5"), IsEmpty());
}

} // namespace
