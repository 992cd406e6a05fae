#pragma once

#include "Name.h"
#include "Request.h"
#include "variant.h"

#include <optional>

// What a page asks of a certificate request, read from its values. Page objects can be read only
// on the browser's thread, so the members read them there before any work starts.
struct RequestInput {
    der::Name subject;
    der::RequestedExtensions extensions;
};

// The subject is RFC 4514 text ("CN=Ivanov,O=Roga i kopyta,C=RU") or a list of attributes, the
// most general first, each a [type, value] pair or a {type, value} object; -23 when it is
// empty, names an attribute this system does not know or holds a value the attribute cannot
// take. The extensions are absent, null or an object of "keyUsage" (names of RFC 5280's bits),
// "extendedKeyUsage" and "certificatePolicies" (dotted identifiers, or the names of known
// ones) and "subjectSignTool" (text); -24 for any other member or a value that is none of these.
RequestInput readRequestInput(const FB::variant& subject,
                              const std::optional<FB::variant>& extensions);
