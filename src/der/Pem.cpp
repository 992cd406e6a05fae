#include "Pem.h"

#include <algorithm>
#include <cstdint>

namespace der {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextetOf(char c) {
    const char* found = std::find(kAlphabet, kAlphabet + 64, c);
    return found == kAlphabet + 64 ? -1 : static_cast<int>(found - kAlphabet);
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
    std::string clean;
    for (char c : text)
        if (!isSpace(c))
            clean += c;
    if (clean.size() % 4 != 0)
        return false;
    const std::size_t padding =
        clean.empty() ? 0 : static_cast<std::size_t>(std::count(clean.end() - 2, clean.end(), '='));
    if (padding == 1 && clean.back() != '=')
        return false;
    Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (std::size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        const std::size_t data = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int sextet = k < data ? sextetOf(clean[i + k]) : 0;
            if (sextet < 0)
                return false;
            group = group << 6 | static_cast<std::uint32_t>(sextet);
        }
        // The bits below the last whole byte must be zero, so each text has one reading.
        if ((data == 3 && (group & 0xFF) != 0) || (data == 2 && (group & 0xFFFF) != 0))
            return false;
        for (std::size_t k = 0; k + 1 < data; ++k)
            out.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
    }
    bytes.swap(out);
    return true;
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
