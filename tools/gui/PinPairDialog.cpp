/*
 * Asks for the two PINs of a change or an unblocking in three dialogs under one shared prompt,
 * then checks that the new PIN was typed the same way twice; a scope guard wipes the repeated PIN
 * when the function leaves.
 */
#include "PinPairDialog.h"

#include "Answer.h"
#include "Messages.h"
#include "PinDialog.h"
#include "PinRequest.h"
#include "Prompt.h"

#include "SecureWipe.h"

std::int32_t askPinPair(std::int32_t mode, const std::string& text, std::string& first,
                        std::string& second) {
    const std::string wording = promptText(mode, text) + "\n";
    const char* firstStep = mode == kUnblockPinMode ? "Enter the administrator's PIN (SO PIN)."
                                                    : "Enter the current PIN.";
    std::string again;
    struct Wipe {
        std::string& secret;
        ~Wipe() { secureWipe(secret); }
    } wipeAgain{again};
    // Short-circuit: the first cancelled dialog ends the questions, so no later dialog is shown.
    if (!askPin(wording + translate(firstStep), first) ||
        !askPin(wording + translate("Enter the new PIN."), second) ||
        !askPin(wording + translate("Enter the new PIN again."), again))
        return statusCancelled;
    // Asking again could go on for ever; the page hears it and may start over.
    return again == second ? 0 : statusMismatch;
}
