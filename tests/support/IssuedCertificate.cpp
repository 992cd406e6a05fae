/*
 * Encodes an X.509 version 3 certificate in DER with der::Builder. Each add call writes its tag
 * around whatever its lambda writes, so the nesting of the lambdas mirrors the ASN.1 nesting. The
 * to-be-signed part, the algorithm identifier and the signature bit string are written in that
 * order, and the finished encoding is returned.
 */
#include "IssuedCertificate.h"

#include "Builder.h"

namespace {

void addUtcTime(der::Builder& out, const std::string& text) {
    // The content of a UTCTime is its ASCII text, so the string's bytes go in as a primitive
    // value.
    out.addPrimitive(der::kUtcTime, reinterpret_cast<const std::uint8_t*>(text.data()),
                     text.size());
}

} // namespace

der::Bytes issuedCertificate(const der::GostPublicKey& key, const der::Name& subject,
                             const der::Name& issuer, unsigned keyUsage,
                             std::uint64_t serialNumber) {
    using namespace der;
    // The same identifier is written twice, inside the signed part and in the outer
    // signatureAlgorithm, because X.509 requires the two to match.
    const char* signatureOid = signatureAlgorithmOid(key.algorithm);
    Builder out;
    out.add(kSequence, [&] {
        out.add(kSequence, [&] {
            // The explicit [0] tag holds INTEGER 2, which is how version 3 is encoded.
            out.add(kContextSpecific | kConstructed | 0, [&] { out.addUnsigned(2); });
            out.addUnsigned(serialNumber);
            out.add(kSequence, [&] { out.addOid(signatureOid); });
            writeName(out, issuer);
            out.add(kSequence, [&] {
                // A fixed validity interval makes every certificate independent of the clock.
                addUtcTime(out, "261201000000Z");
                addUtcTime(out, "271201000000Z");
            });
            writeName(out, subject);
            writeSubjectPublicKeyInfo(out, key);
            out.add(kContextSpecific | kConstructed | 3, [&] {
                out.add(kSequence, [&] {
                    out.add(kSequence, [&] {
                        // This is the keyUsage extension, marked critical. Its value is an OCTET
                        // STRING that wraps the bit string built from keyUsage.
                        out.addOid("2.5.29.15");
                        out.addBoolean(true);
                        out.add(kOctetString, [&] { out.addNamedBits(keyUsage); });
                    });
                });
            });
        });
        out.add(kSequence, [&] { out.addOid(signatureOid); });
        // The filler's length, 2 * keySize, follows the key's algorithm.
        out.addBitString(Bytes(2 * keySize(key.algorithm), 0x5A));
    });
    Bytes der;
    out.finish(der);
    return der;
}
