#include "Pem.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace der {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's value in the alphabet, -1 for the others: large documents come this way.
struct SextetTable {
    std::int8_t value[256];
    SextetTable() {
        std::fill(std::begin(value), std::end(value), std::int8_t(-1));
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
};

const SextetTable& sextetTable() {
    static const SextetTable table;
    return table;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Base64 without line breaks; bytes is left as it was when the text is not such base64.
bool decodeUnwrapped(const std::string& text, Bytes& bytes) {
    if (text.size() % 4 != 0)
        return false;
    const std::size_t padding =
        text.empty() ? 0 : static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    if (padding == 1 && text.back() != '=')
        return false;
    const std::size_t groups = text.size() / 4;
    Bytes out(groups * 3 - padding);
    const std::int8_t* const value = sextetTable().value;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* to = out.data();
    // Whole groups first, in one pass with one check a group; the last group may be padded.
    for (std::size_t g = 0; g + 1 < groups; ++g, in += 4, to += 3) {
        const int a = value[in[0]], b = value[in[1]], c = value[in[2]], d = value[in[3]];
        if ((a | b | c | d) < 0)
            return false;
        const std::uint32_t group = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 |
                                    std::uint32_t(c) << 6 | std::uint32_t(d);
        to[0] = static_cast<std::uint8_t>(group >> 16);
        to[1] = static_cast<std::uint8_t>(group >> 8);
        to[2] = static_cast<std::uint8_t>(group);
    }
    if (groups > 0) {
        const std::size_t data = 4 - padding;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int sextet = k < data ? value[in[k]] : 0;
            if (sextet < 0)
                return false;
            group = group << 6 | static_cast<std::uint32_t>(sextet);
        }
        // The bits below the last whole byte must be zero, so each text has one reading.
        if ((data == 3 && (group & 0xFF) != 0) || (data == 2 && (group & 0xFFFF) != 0))
            return false;
        for (std::size_t k = 0; k + 1 < data; ++k)
            to[k] = static_cast<std::uint8_t>(group >> (16 - 8 * k));
    }
    bytes.swap(out);
    return true;
}

} // namespace

std::string toBase64(const Bytes& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (n > 1)
            group |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2)
            group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
    return out;
}

bool fromBase64(const std::string& text, Bytes& bytes) {
    if (decodeUnwrapped(text, bytes))
        return true;
    // Text with line breaks is read again without them; a piece of a large document has none,
    // and is neither scanned for them first nor copied.
    if (std::none_of(text.begin(), text.end(), [](char c) { return isSpace(c); }))
        return false;
    std::string unwrapped;
    unwrapped.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(unwrapped),
                 [](char c) { return !isSpace(c); });
    return decodeUnwrapped(unwrapped, bytes);
}

std::string toPem(const Bytes& der, const std::string& label) {
    const std::string base64 = toBase64(der);
    std::string pem = "-----BEGIN " + label + "-----\n";
    for (std::size_t i = 0; i < base64.size(); i += 64)
        pem += base64.substr(i, 64) + "\n";
    return pem + "-----END " + label + "-----\n";
}

bool fromPemOrBase64(const std::string& text, const std::string& label, Bytes& der) {
    const std::string body = trimmed(text);
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----";
    if (body.compare(0, 5, "-----") != 0)
        return fromBase64(body, der);
    if (body.size() < begin.size() + end.size() || body.compare(0, begin.size(), begin) != 0 ||
        body.compare(body.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::string inner = body.substr(begin.size(), body.size() - begin.size() - end.size());
    return inner.find('-') == std::string::npos && fromBase64(inner, der);
}

} // namespace der
