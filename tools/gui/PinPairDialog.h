#pragma once

#include <cstdint>
#include <string>

// The two PINs of a change (kChangePinMode: the current PIN, then the new one) or an unblocking
// (kUnblockPinMode: the SO PIN, then the new user PIN), asked one after the other under the
// wording of mode and text; the new PIN is asked twice. Answers 0 with both PINs,
// statusCancelled when the user cancelled one, statusMismatch when the two new ones differ.
// Throws as askPin does.
std::int32_t askPinPair(std::int32_t mode, const std::string& text, std::string& first,
                        std::string& second);
