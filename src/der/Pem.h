#pragma once

#include <string>

#include "Tag.h"

// Base64 (RFC 4648) and its PEM armour (RFC 7468), the text forms that DER travels in.
namespace der {

// The standard alphabet with "=" padding, in one line.
std::string toBase64(const Bytes& bytes);
// Strict: the standard alphabet, padding only at the end and only as much as the length needs,
// no bits left over in the last character; white space anywhere is skipped. False otherwise.
bool fromBase64(const std::string& text, Bytes& bytes);

// The label's armour around the base64 of the bytes in lines of 64 characters.
std::string toPem(const Bytes& der, const std::string& label);
// The bytes of a PEM block with this label, or of bare base64 text; false for anything else
// (another label, text around the block, two blocks, bad base64).
bool fromPemOrBase64(const std::string& text, const std::string& label, Bytes& der);

} // namespace der
