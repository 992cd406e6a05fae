/*
 * Translates between the page's key names, the token's KeyAlgorithm, the DER layer's algorithm and
 * dotted identifiers, using two tables. kAlgorithms ties the three names of each algorithm
 * together, and kSets lists each algorithm's parameter sets in order. keyKindNamed goes from page
 * names to a KeyKind that holds the encoded identifier of the set. The reverse lookups go from
 * dotted identifiers back to page names and return empty text when nothing matches. derAlgorithmOf
 * throws -25 instead.
 */
#include "KeyNames.h"

#include "Exception.h"
#include "Oid.h"

namespace {

// Failure of a name that is no algorithm or parameter set of it.
constexpr std::int32_t unknownAlgorithm = -25;

// The same set name and identifier can appear under several algorithms, so every lookup also
// checks the algorithm.
struct NamedSet {
    KeyAlgorithm algorithm;
    const char* name;
    const char* oid;
};

// The first set of each algorithm is the one it gets when the page names none.
const NamedSet kSets[] = {
    {KeyAlgorithm::Gost2001, "A", "1.2.643.2.2.35.1"},
    {KeyAlgorithm::Gost2001, "B", "1.2.643.2.2.35.2"},
    {KeyAlgorithm::Gost2001, "C", "1.2.643.2.2.35.3"},
    {KeyAlgorithm::Gost2001, "XA", "1.2.643.2.2.36.0"},
    {KeyAlgorithm::Gost2001, "XB", "1.2.643.2.2.36.1"},
    {KeyAlgorithm::Gost2012_256, "A", "1.2.643.2.2.35.1"},
    {KeyAlgorithm::Gost2012_256, "B", "1.2.643.2.2.35.2"},
    {KeyAlgorithm::Gost2012_256, "C", "1.2.643.2.2.35.3"},
    {KeyAlgorithm::Gost2012_256, "XA", "1.2.643.2.2.36.0"},
    {KeyAlgorithm::Gost2012_256, "XB", "1.2.643.2.2.36.1"},
    {KeyAlgorithm::Gost2012_256, "TCA", "1.2.643.7.1.2.1.1.1"},
    {KeyAlgorithm::Gost2012_256, "TCB", "1.2.643.7.1.2.1.1.2"},
    {KeyAlgorithm::Gost2012_256, "TCC", "1.2.643.7.1.2.1.1.3"},
    {KeyAlgorithm::Gost2012_256, "TCD", "1.2.643.7.1.2.1.1.4"},
    {KeyAlgorithm::Gost2012_512, "A", "1.2.643.7.1.2.1.2.1"},
    {KeyAlgorithm::Gost2012_512, "B", "1.2.643.7.1.2.1.2.2"},
    {KeyAlgorithm::Gost2012_512, "C", "1.2.643.7.1.2.1.2.3"},
};

struct NamedAlgorithm {
    KeyAlgorithm algorithm;
    der::KeyAlgorithm derAlgorithm;
    const char* name;
};

// Each algorithm appears once, and the order of this table does not affect any lookup.
const NamedAlgorithm kAlgorithms[] = {
    {KeyAlgorithm::Gost2001, der::KeyAlgorithm::Gost2001, "gost2001"},
    {KeyAlgorithm::Gost2012_256, der::KeyAlgorithm::Gost2012_256, "gost2012-256"},
    {KeyAlgorithm::Gost2012_512, der::KeyAlgorithm::Gost2012_512, "gost2012-512"},
};

// Each entry's DER algorithm is compared through der::keyAlgorithmOid, and nullptr means none
// matched.
const NamedAlgorithm* byDottedAlgorithm(const std::string& dotted) {
    for (const NamedAlgorithm& a : kAlgorithms)
        if (dotted == der::keyAlgorithmOid(a.derAlgorithm))
            return &a;
    return nullptr;
}

} // namespace

KeyKind keyKindNamed(const std::string& algorithm, const std::string& parameterSet) {
    for (const NamedAlgorithm& a : kAlgorithms) {
        if (algorithm != a.name)
            continue;
        // The first set of the algorithm that matches is taken, by name or by dotted identifier.
        // An empty parameterSet matches the first entry, so "gost2012-256" with "" gives "A",
        // "1.2.643.2.2.35.1". "TCA" with "gost2001" matches nothing and fails with -25.
        for (const NamedSet& set : kSets) {
            if (set.algorithm != a.algorithm ||
                !(parameterSet.empty() || parameterSet == set.name || parameterSet == set.oid))
                continue;
            der::Bytes contents;
            der::oidFromText(set.oid, contents);
            // The DER header is the identifier tag and then a single length byte, followed by the
            // contents.
            std::vector<unsigned char> encoded{0x06, static_cast<unsigned char>(contents.size())};
            encoded.insert(encoded.end(), contents.begin(), contents.end());
            return KeyKind{a.algorithm, encoded};
        }
    }
    throw Exception(unknownAlgorithm, "keyKindNamed");
}

const char* algorithmName(der::KeyAlgorithm algorithm) {
    for (const NamedAlgorithm& a : kAlgorithms)
        if (a.derAlgorithm == algorithm)
            return a.name;
    return "";
}

der::KeyAlgorithm derAlgorithmOf(KeyAlgorithm algorithm) {
    for (const NamedAlgorithm& a : kAlgorithms)
        if (a.algorithm == algorithm)
            return a.derAlgorithm;
    throw Exception(unknownAlgorithm, "derAlgorithmOf");
}

std::string algorithmNameOf(const std::string& dottedAlgorithm) {
    const NamedAlgorithm* a = byDottedAlgorithm(dottedAlgorithm);
    return a ? a->name : "";
}

// A name is returned only when the algorithm is known and the set is listed under it. So "A" comes
// back for the same identifier under gost2001 and gost2012-256 alike.
std::string parameterSetName(const std::string& dottedAlgorithm, const std::string& dottedSet) {
    const NamedAlgorithm* a = byDottedAlgorithm(dottedAlgorithm);
    for (const NamedSet& set : kSets)
        if (a && set.algorithm == a->algorithm && dottedSet == set.oid)
            return set.name;
    return "";
}
