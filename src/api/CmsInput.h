#pragma once

#include "Tag.h"
#include "variant.h"

#include <optional>
#include <string>
#include <vector>

// How a page asks for a CMS signature or its check: an object of "attached" (the document
// inside the signature; false by default), "digest" (the data given is the document's digest
// under the key's digest algorithm, not the document), "pem" (PEM text instead of base64),
// "certificates" (further certificates for the signature, base64 or PEM) and, where the member
// takes the document this way (co-signing), "data" (the document or its digest, base64), each
// optional. Absent or null means all defaults; -10 for any other member or a value of the
// wrong kind, -22 for a certificate that does not read.
struct CmsOptions {
    bool attached = false;
    bool digest = false;
    bool pem = false;
    std::vector<der::Bytes> certificates;
    std::optional<der::Bytes> data;
};
CmsOptions readCmsOptions(const std::optional<FB::variant>& options, bool takesData);

// The bytes of a document or signature given as base64 (a signature also as PEM); -10 when it
// is neither.
der::Bytes documentBytes(const std::string& base64);
der::Bytes signedDataBytes(const std::string& text);
