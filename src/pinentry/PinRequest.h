#pragma once

// Gui.bin's only argument when the page gave the PIN itself: the PIN then follows the two
// request lines on standard input, never on the command line, where every local user could
// read it.
constexpr char kPinOnInputArgument[] = "--pin-on-input";

// The modes that ask two PINs at once, answered on two lines: the current PIN and a new one
// (change), the SO PIN and a new user PIN (unblock). The program asks for the new PIN twice.
constexpr int kChangePinMode = 5;
constexpr int kUnblockPinMode = 6;
