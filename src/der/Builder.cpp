/*
 * Builds DER encodings in one growing buffer. open writes the tag and a one-byte length
 * placeholder and pushes its position; close pops it, sorts SET OF contents, and patches the
 * length, inserting long-form octets when needed. Errors are only recorded through fail, and
 * finish reports them along with any element left open.
 */
#include "Builder.h"

#include <algorithm>

#include "Oid.h"
#include "Reader.h"
#include "Strings.h"

namespace der {

// X.690 SET OF order: the shorter encoding is compared as if padded with trailing zero octets, so
// {04 01} and {04 01 00} compare equal and keep their order under stable_sort.
bool derSetLess(const Bytes& a, const Bytes& b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

void Builder::writeTag(Tag tag) {
    // The class and constructed bits live in the top byte of Tag.
    const auto first = static_cast<std::uint8_t>(tag >> 24 & 0xE0);
    const std::uint32_t number = tag & kTagNumberMask;
    if (number < 0x1F) {
        out_.push_back(first | static_cast<std::uint8_t>(number));
        return;
    }
    // High-tag form: base-128 digits, most significant first, with 0x80 on every digit but the
    // last. For example, 200 is written as 1F 81 48. Five digits cover 35 bits.
    out_.push_back(first | 0x1F);
    std::uint8_t digits[5];
    std::size_t count = 0;
    for (std::uint32_t rest = number; rest > 0; rest >>= 7)
        digits[count++] = static_cast<std::uint8_t>(rest & 0x7F);
    while (count > 1)
        out_.push_back(digits[--count] | 0x80);
    out_.push_back(digits[0]);
}

void Builder::open(Tag tag) {
    writeTag(tag);
    open_.push_back({out_.size(), false});
    out_.push_back(0);
}

void Builder::openSetOf(Tag tag) {
    open(tag);
    open_.back().sorted = true;
}

void Builder::close() {
    if (open_.empty()) {
        fail(Error::Unfinished);
        return;
    }
    const Open element = open_.back();
    open_.pop_back();
    // Open elements below this one have placeholders before begin, so inserting long-form octets
    // here never moves them.
    const std::size_t begin = element.lengthAt + 1;
    if (element.sorted)
        sortSetContents(begin);
    const std::size_t length = out_.size() - begin;
    if (length < 0x80) {
        out_[element.lengthAt] = static_cast<std::uint8_t>(length);
        return;
    }
    // Long form, for example length 300 becomes 82 01 2C; the content is shifted right by the
    // inserted octets.
    Bytes octets;
    for (std::size_t rest = length; rest > 0; rest >>= 8)
        octets.insert(octets.begin(), static_cast<std::uint8_t>(rest & 0xFF));
    out_[element.lengthAt] = static_cast<std::uint8_t>(0x80 | octets.size());
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(begin), octets.begin(), octets.end());
}

void Builder::sortSetContents(std::size_t begin) {
    std::vector<Bytes> elements;
    // The Reader points into out_, so every child is copied out through whole.bytes() before out_
    // is truncated. On a parse failure the contents stay unsorted and the error is recorded.
    Reader contents(out_.data() + begin, out_.size() - begin);
    while (!contents.empty()) {
        Tag tag = 0;
        Reader inside, whole;
        if (contents.readAny(tag, inside, &whole) != Error::None) {
            fail(Error::Unfinished);
            return;
        }
        elements.push_back(whole.bytes());
    }
    std::stable_sort(elements.begin(), elements.end(), derSetLess);
    out_.resize(begin);
    for (const Bytes& e : elements)
        out_.insert(out_.end(), e.begin(), e.end());
}

void Builder::addEncoded(const Bytes& elements) {
    out_.insert(out_.end(), elements.begin(), elements.end());
}

void Builder::addPrimitive(Tag tag, const std::uint8_t* contents, std::size_t size) {
    open(tag);
    out_.insert(out_.end(), contents, contents + size);
    close();
}

void Builder::addUnsignedInteger(const Bytes& bigEndian) {
    std::size_t skip = 0;
    while (skip < bigEndian.size() && bigEndian[skip] == 0)
        ++skip;
    Bytes contents(bigEndian.begin() + static_cast<std::ptrdiff_t>(skip), bigEndian.end());
    // Leading zeros are stripped, and a zero is prepended when the value is empty or the high bit
    // is set. For example, {00 00 80} becomes {00 80}, and empty becomes {00}.
    if (contents.empty() || (contents[0] & 0x80))
        contents.insert(contents.begin(), 0);
    addPrimitive(kInteger, contents);
}

// Zero gives no bytes and so encodes as a single 00 octet.
void Builder::addUnsigned(std::uint64_t value) {
    Bytes bytes;
    for (std::uint64_t rest = value; rest > 0; rest >>= 8)
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(rest & 0xFF));
    addUnsignedInteger(bytes);
}

void Builder::addBoolean(bool value) {
    // DER requires 0xFF for TRUE.
    const std::uint8_t octet = value ? 0xFF : 0x00;
    addPrimitive(kBoolean, &octet, 1);
}

void Builder::addNull() {
    addPrimitive(kNull, nullptr, 0);
}

// A bad text still writes an element, but the recorded error makes finish fail.
void Builder::addOid(const std::string& dotted) {
    Bytes contents;
    if (const Error e = oidFromText(dotted, contents); e != Error::None)
        fail(e);
    addPrimitive(kOid, contents);
}

void Builder::addBitString(const Bytes& bytes) {
    // The leading octet is the count of unused bits, 0 for whole bytes.
    Bytes contents{0};
    contents.insert(contents.end(), bytes.begin(), bytes.end());
    addPrimitive(kBitString, contents);
}

// Mask bit n is named bit n, where bit 0 is 0x80 of the first byte. Only bytes up to the highest
// set bit are kept, so trailing zero bits are dropped as DER requires.
void Builder::addNamedBits(std::uint32_t bits) {
    Bytes bytes;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if (!(bits >> bit & 1))
            continue;
        if (bytes.size() <= bit / 8)
            bytes.resize(bit / 8 + 1);
        bytes[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    }
    // The last byte is nonzero, so this loop ends. For example, mask 0b101 gives A0 with 5 unused
    // bits, so the contents are {05 A0}. A zero mask gives {00}.
    std::uint8_t unused = 0;
    if (!bytes.empty())
        while (!(bytes.back() >> unused & 1))
            ++unused;
    Bytes contents{unused};
    contents.insert(contents.end(), bytes.begin(), bytes.end());
    addPrimitive(kBitString, contents);
}

void Builder::addString(Tag tag, const std::string& utf8) {
    Bytes contents;
    if (const Error e = encodeString(tag, utf8, contents); e != Error::None)
        fail(e);
    addPrimitive(tag, contents);
}

// out is assigned only on success; a recorded error wins over an unfinished element.
Error Builder::finish(Bytes& out) const {
    if (error_ != Error::None)
        return error_;
    if (!open_.empty())
        return Error::Unfinished;
    out = out_;
    return Error::None;
}

} // namespace der
