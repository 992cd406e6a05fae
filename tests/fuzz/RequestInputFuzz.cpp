// What a page asks of a certificate request, as page values: a subject as text or as lists of
// pairs and objects, extensions as an object, nested and mistyped every way, with the names
// the reader knows mixed in. Reading either gives the request's input or fails with the
// subject's or the extensions' code; what it gives, the request builder writes.
#include "Exception.h"
#include "FillerSigner.h"
#include "FuzzInput.h"
#include "Reader.h"
#include "RequestInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using FB::variant;

const char* const kWords[] = {
    "CN",
    "C",
    "O",
    "INN",
    "SNILS",
    "OGRN",
    "type",
    "value",
    "keyUsage",
    "extendedKeyUsage",
    "subjectSignTool",
    "certificatePolicies",
    "digitalSignature",
    "nonRepudiation",
    "clientAuth",
    "1.2.643.100.113.1",
    "RU",
    "2.5.4.3",
    "length",
    "CN=a,C=RU",
};

std::string word(FuzzInput& in) {
    const std::uint8_t pick = in.byte();
    return pick < std::size(kWords) * 8 ? kWords[pick % std::size(kWords)] : in.text();
}

variant readValue(FuzzInput& in, int depth) {
    switch (depth > 3 ? in.byte() % 4 : in.byte() % 7) {
    case 0:
        return variant(word(in));
    case 1:
        return variant(in.text());
    case 2:
        return variant(FB::variant_detail::null());
    case 3:
        return variant(static_cast<int>(in.raw<std::int16_t>()));
    case 4:
    case 5: {
        FB::VariantList list;
        for (std::size_t n = in.byte() % 8; n > 0 && !in.done(); --n)
            list.push_back(readValue(in, depth + 1));
        return variant(list);
    }
    default: {
        FB::VariantMap map;
        for (std::size_t n = in.byte() % 6; n > 0 && !in.done(); --n) {
            std::string key = word(in);
            map[key] = readValue(in, depth + 1);
        }
        return variant(map);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const variant subject = readValue(in, 0);
    std::optional<variant> extensions;
    if (in.byte() & 1)
        extensions = readValue(in, 0);
    RequestInput input;
    try {
        input = readRequestInput(subject, extensions);
    } catch (const Exception& e) {
        if (e.code() != -23 && e.code() != -24)
            std::abort();
        return 0;
    }
    der::Bytes request;
    const der::Error error =
        der::buildRequest(input.subject, fillerKey(), input.extensions, fillerSigner, request);
    if (error == der::Error::SigningFailed || error == der::Error::Unfinished)
        std::abort();
    if (error == der::Error::None) {
        der::Reader reader(request), body;
        if (reader.read(der::kSequence, body) != der::Error::None || !reader.empty())
            std::abort();
    }
    return 0;
}
