/*
 * Maps each GOST key algorithm to the hash it signs with and to that hash's identifier, through
 * one table that every lookup here scans, and reads and writes AlgorithmIdentifier elements with
 * NULL or absent parameters; the key identifiers themselves come from keyAlgorithmOid and
 * signatureAlgorithmOid.
 */
#include "CmsAlgorithms.h"

#include "OidTable.h"

namespace der {

namespace {

struct Entry {
    KeyAlgorithm key;
    gost::HashAlgorithm hash;
    const char* digest;
};

const Entry kEntries[] = {
    {KeyAlgorithm::Gost2001, gost::HashAlgorithm::Gost3411_94, oid::kGost3411_94},
    {KeyAlgorithm::Gost2012_256, gost::HashAlgorithm::Streebog256, oid::kStreebog256},
    {KeyAlgorithm::Gost2012_512, gost::HashAlgorithm::Streebog512, oid::kStreebog512},
};

// Linear scan of the table; a key not listed falls back to the first entry, so the 2001 key's hash
// and digest identifier are returned rather than an error.
const Entry& entryOf(KeyAlgorithm key) {
    for (const Entry& entry : kEntries)
        if (entry.key == key)
            return entry;
    return kEntries[0];
}

} // namespace

gost::HashAlgorithm hashAlgorithmOf(KeyAlgorithm key) {
    return entryOf(key).hash;
}

const char* digestAlgorithmOid(KeyAlgorithm key) {
    return entryOf(key).digest;
}

bool keyAlgorithmByOid(const std::string& dotted, KeyAlgorithm& key) {
    for (const Entry& entry : kEntries)
        if (dotted == keyAlgorithmOid(entry.key)) {
            key = entry.key;
            return true;
        }
    return false;
}

bool hashAlgorithmByOid(const std::string& dotted, gost::HashAlgorithm& hash) {
    for (const Entry& entry : kEntries)
        if (dotted == entry.digest) {
            hash = entry.hash;
            return true;
        }
    return false;
}

bool isSignatureOf(const std::string& dotted, KeyAlgorithm key) {
    return dotted == keyAlgorithmOid(key) || dotted == signatureAlgorithmOid(key);
}

void writeAlgorithm(Builder& out, const char* dotted) {
    out.add(kSequence, [&] {
        out.addOid(dotted);
        out.addNull();
    });
}

Error readAlgorithm(Reader& in, std::string& dotted) {
    // Parses from a copy and assigns it back to `in` only after the identifier, the optional NULL
    // and the end have all been checked, so on any failure `in` has not advanced.
    Reader copy = in, algorithm;
    if (const Error e = copy.read(kSequence, algorithm); e != Error::None)
        return e;
    if (const Error e = algorithm.readOid(dotted); e != Error::None)
        return e;
    if (!algorithm.empty())
        if (const Error e = algorithm.readNull(); e != Error::None)
            return e;
    if (const Error e = algorithm.expectEnd(); e != Error::None)
        return e;
    in = copy;
    return Error::None;
}

} // namespace der
