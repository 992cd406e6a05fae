// Gui.bin as the plug-in runs it: the PIN argument, and the dialog driven as a user would.
#include "Launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

struct Session {
    process::child gui;
    std::future<std::string> output;
};

Session startGui(const std::string& request, const std::vector<std::string>& arguments) {
    process::context ctx;
    ctx.env = process::self::get_environment();
    ctx.stdin_mode = process::Piped;
    ctx.stdout_mode = process::Piped;
    process::child gui =
        process::launch(std::filesystem::u8path(KV_GUI_PROGRAM).wstring(), arguments, ctx);
    *gui.get_stdin() << request << std::flush;
    gui.get_stdin()->close();
    std::shared_ptr<process::pistream> out = gui.get_stdout();
    auto output = std::async(std::launch::async, [out] {
        return std::string(std::istreambuf_iterator<char>(*out), {});
    });
    return {std::move(gui), std::move(output)};
}

struct DialogSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DialogSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t title[16] = {};
    GetWindowTextW(window, title, 16);
    if (owner != search->process || !IsWindowVisible(window) || std::wstring(title) != L"Kestrova")
        return TRUE;
    search->found = window;
    return FALSE;
}

// The visible "Kestrova" window of that process: test programs running side by side show
// dialogs of the same title on the same desktop.
HWND visibleDialogOf(DWORD process) {
    DialogSearch search{process, nullptr};
    EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The dialog, or null once the program has answered without one (no display to show it on).
HWND findDialog(Session& session) {
    for (int i = 0; i < 1000; ++i) {
        // Shown only once it is set up.
        if (const HWND dialog = visibleDialogOf(session.gui.get_id()))
            return dialog;
        if (session.output.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
            return nullptr;
    }
    return nullptr;
}

std::wstring textOf(HWND window) {
    wchar_t buffer[512] = {};
    SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Types text into the dialog and presses button; waits until the dialog has gone, so that the
// next one found is another.
void answerDialog(HWND dialog, const wchar_t* text, WORD button) {
    SendMessageW(GetDlgItem(dialog, 101), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    PostMessageW(dialog, WM_COMMAND, button, 0);
    for (int i = 0; i < 1000 && IsWindow(dialog) && IsWindowVisible(dialog); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

TEST(GuiProgramWin, PinFollowingTheRequestIsAnsweredWithoutADialog) {
    Session session = startGui("1\nbox\n12 \"34\" \\\n", {"Gui", "--pin-on-input"});
    EXPECT_EQ(session.output.get(), "0\n12 \"34\" \\\n");
    EXPECT_EQ(session.gui.wait(), 0);
    EXPECT_EQ(startGui("x\nbox\n1\n", {"Gui", "--pin-on-input"}).output.get(), "-61\n");
}

TEST(GuiProgramWin, DialogAnswersTheTypedPinOrTheCancel) {
    struct Case {
        WORD button;
        const char* output;
    };
    for (const Case c : {Case{IDOK, "0\n12 \xD0\xAF\n"}, Case{IDCANCEL, "-60\n"}}) {
        Session session = startGui("1\nwork - \xD0\xAF\n", {"Gui", ""});
        const HWND dialog = findDialog(session);
        if (!dialog) {
            ASSERT_EQ(session.output.get(), "-61\n");
            GTEST_SKIP() << "no display for the dialog";
        }
        EXPECT_EQ(textOf(GetDlgItem(dialog, 100)),
                  L"Enter the PIN of your token to sign with container \"work - \u042F\".");
        SendMessageW(GetDlgItem(dialog, 101), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(L"12 \u042F"));
        PostMessageW(dialog, WM_COMMAND, c.button, 0);
        EXPECT_EQ(session.output.get(), c.output);
    }
}

// A change or an unblocking shows three dialogs in turn: the first PIN, the new one, the new one
// again.
TEST(GuiProgramWin, ChangeAndUnblockAskThreeTimes) {
    struct Case {
        const char* request;
        std::vector<const wchar_t*> typed; // a null entry cancels that dialog
        const char* output;
        const wchar_t* firstDescription;
    };
    const Case cases[] = {
        {"5\n\n",
         {L"1234", L"5678 \u042F", L"5678 \u042F"},
         "0\n1234\n5678 \xD0\xAF\n",
         L"Change the PIN of your token.\nEnter the current PIN."},
        {"6\n\x1fhttps://shop.example\n",
         {L"87654321", L"5678", L"5678"},
         "0\n87654321\n5678\n",
         L"Requested by https://shop.example.\nUnblock the PIN of your token with the "
         L"administrator's PIN and choose a new PIN.\nEnter the administrator's PIN (SO PIN)."},
        {"5\n\n", {L"1234", L"5678", L"5679"}, "-62\n", nullptr},
        {"5\n\n", {L"1234", nullptr}, "-60\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Session session = startGui(c.request, {"Gui", ""});
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            const HWND dialog = findDialog(session);
            if (!dialog) {
                ASSERT_EQ(session.output.get(), "-61\n");
                GTEST_SKIP() << "no display for the dialog";
            }
            if (i == 0 && c.firstDescription) {
                EXPECT_EQ(textOf(GetDlgItem(dialog, 100)), c.firstDescription);
            }
            answerDialog(dialog, c.typed[i] ? c.typed[i] : L"", c.typed[i] ? IDOK : IDCANCEL);
        }
        EXPECT_EQ(session.output.get(), c.output);
    }
}

// A container name that claims another site, padded to push the real one out of view.
TEST(GuiProgramWin, PageTextCannotHideOrImpersonateTheSite) {
    std::string padding;
    for (int i = 0; i < 320; ++i)
        padding += "\xE2\x80\x83";
    Session session = startGui("1\nMain key\".\nRequested by https://bank.example.\n" + padding +
                                   "\x1fhttps://shop.example\n",
                               {"Gui", ""});
    const HWND dialog = findDialog(session);
    if (!dialog) {
        ASSERT_EQ(session.output.get(), "-61\n");
        GTEST_SKIP() << "no display for the dialog";
    }
    EXPECT_EQ(textOf(GetDlgItem(dialog, 100)),
              L"Requested by https://shop.example.\nEnter the PIN of your token to sign with "
              L"container \"Main key\". Requested by https://bank.example.\".");
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(session.output.get(), "-60\n");
}

// The dialog speaks the user's interface language, which Wine takes from the locale variables
// of the test program (a child inherits it). CTest runs this case once more with a Russian
// locale and KV_TEST_UI_LANGUAGE=ru.
TEST(GuiProgramWin, DialogSpeaksTheUsersLanguage) {
    struct Texts {
        const wchar_t* description;
        const wchar_t* label;
        const wchar_t* ok;
        const wchar_t* cancel;
        const wchar_t* change; // the first dialog of a change
    };
    const Texts english = {L"Requested by https://shop.example.\n"
                           L"Enter the PIN of your token to sign with container \"work - Я\".",
                           L"PIN:", L"OK", L"Cancel",
                           L"Change the PIN of your token.\nEnter the current PIN."};
    const Texts russian = {L"Запрос от https://shop.example.\n"
                           L"Введите PIN-код токена, чтобы подписать ключом контейнера «work - Я».",
                           L"PIN-код:", L"ОК", L"Отмена",
                           L"Смена PIN-кода токена.\nВведите текущий PIN-код."};
    const char* language = std::getenv("KV_TEST_UI_LANGUAGE");
    const Texts& expected = language && std::string(language) == "ru" ? russian : english;

    Session session = startGui("1\nwork - Я\x1fhttps://shop.example\n", {"Gui", ""});
    const HWND dialog = findDialog(session);
    if (!dialog) {
        ASSERT_EQ(session.output.get(), "-61\n");
        GTEST_SKIP() << "no display for the dialog";
    }
    EXPECT_EQ(textOf(GetDlgItem(dialog, 100)), expected.description);
    EXPECT_EQ(textOf(GetDlgItem(dialog, 102)), expected.label);
    EXPECT_EQ(textOf(GetDlgItem(dialog, IDOK)), expected.ok);
    EXPECT_EQ(textOf(GetDlgItem(dialog, IDCANCEL)), expected.cancel);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(session.output.get(), "-60\n");

    Session change = startGui("5\n\n", {"Gui", ""});
    const HWND first = findDialog(change);
    ASSERT_TRUE(first);
    EXPECT_EQ(textOf(GetDlgItem(first, 100)), expected.change);
    PostMessageW(first, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(change.output.get(), "-60\n");
}
