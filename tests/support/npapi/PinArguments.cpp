/*
 * Checks that PIN arguments passed to the plug-in's scripting members leave no readable copy in
 * process memory. A random PIN is made, only its masked needles are kept and the plain text is
 * wiped. A key pair is made first and the PIN-entry script is set. Each step then unmasks the PIN
 * into a short-lived argument, invokes the member, wipes the argument, checks the answer code and
 * scans memory for the PIN.
 */
#include "PinArguments.h"

#include "GuiFolder.h"
#include "MemoryScan.h"
#include "SecureWipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fakenp {

namespace {

// The member's numeric answer, as the plug-in gives it to a page.
bool invoke(FakeBrowser& browser, NPObject* object, const char* method,
            const std::vector<NPVariant>& args, double* number) {
    NPNetscapeFuncs& npn = browser.funcs();
    NPVariant result;
    // Starting as void lets releasevariantvalue run even when invoke fails and leaves nothing in
    // result.
    VOID_TO_NPVARIANT(result);
    const bool ok = npn.invoke(browser.instance(), object, npn.getstringidentifier(method),
                               args.data(), static_cast<uint32_t>(args.size()), &result);
    *number = NPVARIANT_IS_INT32(result)    ? NPVARIANT_TO_INT32(result)
              : NPVARIANT_IS_DOUBLE(result) ? NPVARIANT_TO_DOUBLE(result)
                                            : 0;
    npn.releasevariantvalue(&result);
    return ok;
}

NPVariant text(const std::string& value) {
    NPVariant v;
    // STRINGN_TO_NPVARIANT stores the pointer, not a copy, so value must outlive the variant.
    STRINGN_TO_NPVARIANT(value.data(), static_cast<uint32_t>(value.size()), v);
    return v;
}

} // namespace

void expectPinArgumentsLeaveNoCopy(FakeBrowser& browser, NPObject* scriptable, const GuiFolder& gui,
                                   std::size_t pinLength) {
    const std::string box = "box";
    double answer = 0;
    ASSERT_TRUE(invoke(browser, scriptable, "kvwGenKeyPair", {text(box)}, &answer))
        << browser.lastException();
    // From here the program answers with the PIN that follows the request, as the real one
    // does.
    gui.setScript("read\nline 0\ninputline 2\n");

    std::string pin = memscan::distinctivePin(pinLength);
    const std::vector<memscan::Needle> what = memscan::needles(pin);
    // what[0] is the UTF-8 needle of the whole PIN, since needles adds it first; only this masked
    // form stays with the test.
    const std::vector<unsigned char> masked = what[0].masked;
    // Wiped at once so that the test's own copy is never among the scan's hits.
    secureWipe(pin);

    struct Step {
        const char* method;
        std::vector<std::string> texts;
        std::vector<std::string> afterPin = {}; // a change's new PIN
        // The answer each step must give unless it names another, as the unblock step does with
        // -7.
        double code = -4;
    };
    const std::vector<Step> steps = {
        {"kvwUserLoginDlg", {}},
        {"kvwSign", {box, std::string(64, 'A')}},
        {"kvwMakeSessionKey", {box, std::string(128, '1'), "0102030405060708"}},
        {"kvxChangePin", {}, {"5678"}},
        {"kvxUnblockPin", {}, {"5678"}, -7}, // the token has no SO PIN
    };
    // Looked for after each call: a freed copy may soon be overwritten by chance.
    for (const Step& step : steps) {
        std::vector<NPVariant> args;
        for (const std::string& value : step.texts)
            args.push_back(text(value));
        // The plain PIN exists only from here until the wipe after invoke, so any later hit is a
        // copy the plug-in left.
        std::string typed(masked.size(), '\0');
        memscan::unmask(masked, &typed[0]);
        args.push_back(text(typed));
        for (const std::string& value : step.afterPin)
            args.push_back(text(value));
        const bool ok = invoke(browser, scriptable, step.method, args, &answer);
        secureWipe(typed);
        EXPECT_TRUE(ok) << step.method << ": " << browser.lastException();
        EXPECT_EQ(answer, step.code) << step.method;
        for (const std::string& hit : memscan::scanMemory(what))
            ADD_FAILURE() << "the PIN in memory after " << step.method << ": " << hit;
    }
}

} // namespace fakenp
