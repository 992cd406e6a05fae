/*
 * Checks the scripting object's behaviour around the token and the loaded module: the read-only
 * version, the member list, presence and device-id answers, the login dialog, and how the module
 * is loaded and unloaded. Tests configure the software token, then create the plug-in, and several
 * reconfigure it mid-test so the next call sees a changed token. A second element reuses the
 * loaded module, an element whose folder holds a broken module gets no scripting object until a
 * usable one is copied in, and a refused C_Finalize leaves the module loaded.
 */
#include "ApiFixture.h"
#include "Exception.h"
#include "FactoryBase.h"
#include "JSAPIAuto.h"
#include "ProcessPkcs11.h"
#include "SharedLibrary.h"
#include "TestEnv.h"
#include "Utf.h"
#include "script_error.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <p11-kit/pkcs11.h>

#include <fstream>
#include <functional>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

class TokenStateTest : public ApiFixture {};

TEST_F(TokenStateTest, VersionPropertyAndMethodNeitherTouchTheToken) {
    configure(emptySlot());
    createPlugin();
    // The version comes both as a property and as a method, and the method takes no argument: one
    // throws invalid_arguments.
    EXPECT_EQ(api->GetProperty("version").convert_to<std::string>(), "1.5.0.0");
    EXPECT_EQ(text("get_version"), "1.5.0.0");
    // Read-only: an assignment is ignored.
    api->SetProperty("version", FB::variant(std::string("2")));
    EXPECT_EQ(api->GetProperty("version").convert_to<std::string>(), "1.5.0.0");
    EXPECT_THROW(call("get_version", {FB::variant(1)}), FB::invalid_arguments);
}

TEST_F(TokenStateTest, MemberListIsTheSixteenMethodsVersionAndTheBuiltIns) {
    createPlugin();
    std::vector<std::string> expected;
    // A default JSAPIAuto supplies the built-in names every scripting object has; the seventeen
    // listed names are added to them.
    FB::JSAPIAuto().GetMemberNames(expected);
    for (const char* name :
         {"version", "get_version", "kvwIsTokenPresentAndOK", "kvwIsUserLoggedIn",
          "kvwUserLoginDlg", "kvwLogout", "kvwSign", "kvwHashSign", "kvwGenKeyPair",
          "kvwDestroyContainer", "kvwGetNumberOfContainers", "kvwGetContainerName",
          "kvwGetPublicKey", "kvwRepair", "kvwMakeSessionKey", "kvwGetDeviceID",
          "kvwImportCertificate"})
        expected.push_back(name);
    std::vector<std::string> names;
    api->GetMemberNames(names);
    // Members added since carry names of their own, so no page's use of these can change.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.rfind("kvx", 0) == 0; }),
                names.end());
    EXPECT_THAT(names, UnorderedElementsAreArray(expected));
}

TEST_F(TokenStateTest, PresenceIsTrueOrMinusOne) {
    createPlugin();
    const FB::variant present = call("kvwIsTokenPresentAndOK");
    ASSERT_TRUE(present.holds<bool>());
    EXPECT_TRUE(present.convert_to<bool>());
    // Reconfiguring to an empty slot takes effect without a new plug-in: presence and device id
    // then answer -1.
    configure(emptySlot());
    EXPECT_EQ(call("kvwIsTokenPresentAndOK").convert_to<int>(), -1);
    EXPECT_EQ(call("kvwGetDeviceID").convert_to<int>(), -1);
    // Fixed answers, even without a token.
    EXPECT_EQ(call("kvwIsUserLoggedIn").convert_to<int>(), -2);
    EXPECT_TRUE(call("kvwLogout").convert_to<bool>());
}

TEST_F(TokenStateTest, DeviceIdIsTheSerialUpToItsFirstBlank) {
    configure(pinSlot("12345678"));
    createPlugin();
    EXPECT_EQ(text("kvwGetDeviceID"), "12345678");
    // The second serial, 16 characters with no blank, shows the answer is not cut at 8.
    configure(pinSlot("ABCDEFGH12345678"));
    EXPECT_EQ(text("kvwGetDeviceID"), "ABCDEFGH12345678");
}

TEST_F(TokenStateTest, LoginDialogChecksThePinAndLeavesTheTokenLoggedOut) {
    createPlugin();
    EXPECT_TRUE(call("kvwUserLoginDlg").convert_to<bool>());
    expectIdle();
    // Mode 0 with an empty display text; the page's PIN follows it on the program's input,
    // never on its command line.
    EXPECT_THAT(recorded("stdin"), ElementsAre("stdin 0", "stdin ", "stdin-end"));
    // The dialog's login succeeded, yet the token reports no user logged in afterwards.
    EXPECT_EQ(call("kvwIsUserLoggedIn").convert_to<int>(), -2);

    EXPECT_TRUE(call("kvwUserLoginDlg", {FB::variant(std::string("7777"))}).convert_to<bool>());
    EXPECT_THAT(recorded("stdin"), Contains("stdin 7777"));
    // A page PIN of 7777 appears on the program's input and never as its first argument.
    EXPECT_THAT(recorded("arg 1"), Not(Contains("arg 1 7777")));
}

TEST_F(TokenStateTest, MissingPinEntryProgramIsMinus50) {
    createPlugin();
    gui.removeProgram();
    EXPECT_EQ(call("kvwUserLoginDlg").convert_to<int>(), -50);
    expectIdle();
}

// With a keypad token, removing the PIN-entry program changes nothing: the login still succeeds.
TEST_F(TokenStateTest, KeypadTokenTakesNoPinEntryProgram) {
    configure(pinpadSlot());
    createPlugin();
    gui.removeProgram();
    EXPECT_TRUE(call("kvwUserLoginDlg").convert_to<bool>());
    expectIdle();
}

TEST_F(TokenStateTest, ASecondScriptingObjectReusesTheModule) {
    createPlugin();
    const FB::PluginCorePtr first = plugin;
    // Keeping first and firstApi shows the second scripting object is new while the first element
    // stays alive until its Shutdown at the end.
    const FB::JSAPIPtr firstApi = api;
    // The module is not loaded again: the second element works from a folder without one.
    createPlugin(nullptr, "/no/such/folder/npkestrova");
    EXPECT_NE(api, firstApi);
    EXPECT_TRUE(call("kvwIsTokenPresentAndOK").convert_to<bool>());
    first->Shutdown();
}

TEST_F(TokenStateTest, ScriptingObjectAppearsOnceTheModuleIsThere) {
    namespace fs = std::filesystem;
    // What a broken installation leaves in the plug-in folder instead of the maker's module.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> broken = {
        {"missing", [](const fs::path&) {}},
        {"not a library", [](const fs::path& module) { std::ofstream(module) << "MZ garbage"; }},
        {"without the extended entry point",
         [](const fs::path& module) { fs::copy_file(hostPath(KV_PLAIN_PKCS11_MODULE), module); }},
    };
    // Each broken install yields no scripting object and no process module; once the working
    // module is copied in, the same element yields one, and GlobalPluginDeinitialize unloads it so
    // the next case starts without a module.
    for (const auto& [what, install] : broken) {
        const FB::PluginCorePtr element =
            FB::getFactoryInstance()->CreatePlugin("application/x-kestrova");
        const fs::path folder = gui.path() / "broken";
        fs::create_directory(folder);
        install(folder / pkcs11ModuleFileName());
        element->SetFSPath(wideToUtf8(folder.wstring()) + "/npkestrova");
        EXPECT_EQ(element->GetRootJSAPI(), nullptr) << what;
        EXPECT_EQ(processPkcs11(), nullptr) << what;
        fs::remove(folder / pkcs11ModuleFileName());
        fs::copy_file(gui.path() / pkcs11ModuleFileName(), folder / pkcs11ModuleFileName());
        EXPECT_NE(element->GetRootJSAPI(), nullptr) << what;
        element->Shutdown();
        FB::getFactoryInstance()->GlobalPluginDeinitialize();
        fs::remove_all(folder);
    }
}

TEST_F(TokenStateTest, RefusedFinalisationKeepsTheModule) {
    createPlugin();
    // The configured fault makes C_Finalize answer CKR_DEVICE_ERROR, which deinitialisation throws
    // as a Pkcs11Exception carrying -128 and the function's name.
    configure(pinSlot(), fault("C_Finalize", 1, CKR_DEVICE_ERROR));
    try {
        FB::getFactoryInstance()->GlobalPluginDeinitialize();
        ADD_FAILURE() << "no failure";
    } catch (const Pkcs11Exception& e) {
        EXPECT_EQ(e.code(), -128);
        EXPECT_STREQ(e.context(), "C_Finalize");
    }
    // The module stays loaded and usable; only after reconfiguring without the fault does a second
    // deinitialisation unload it.
    ASSERT_NE(processPkcs11(), nullptr);
    EXPECT_TRUE(call("kvwIsTokenPresentAndOK").convert_to<bool>());
    configure(pinSlot());
    FB::getFactoryInstance()->GlobalPluginDeinitialize();
    EXPECT_EQ(processPkcs11(), nullptr);
}

} // namespace
