/*
 * Builds DER certificates for the software test keys: a version-3, self-signed certificate whose
 * subject key identifier comes from keyIdentifierOf. selfSignedCertificate encodes the
 * TBSCertificate with Builder's nested add calls and signs exactly those bytes with signerFor. It
 * then wraps the bytes with the algorithm identifier and the signature bit string. Issuer and
 * subject are the same name, built from C=RU and the given common name.
 */
#pragma once

// Certificates for the software keys, as a CA would issue them for a token's key: self-signed,
// version 3, with a subject key identifier.
#include "Builder.h"
#include "Name.h"
#include "OidTable.h"
#include "SoftwareKeys.h"

#include <cstdint>
#include <string>

namespace dertest {

// The key identifier written into the certificate: the first 20 bytes of the key's Streebog.
inline der::Bytes keyIdentifierOf(const SoftwareKey& key) {
    const gost::Digest256 d =
        gost::streebog256(key.publicKey.value.data(), key.publicKey.value.size());
    // Keeps the first 20 of the digest's 32 bytes.
    return der::Bytes(d.begin(), d.begin() + 20);
}

inline der::Bytes selfSignedCertificate(const SoftwareKey& key, const std::string& commonName,
                                        std::uint64_t serial) {
    using namespace der;
    Name name;
    nameFromPairs({{"C", "RU"}, {"CN", commonName}}, name);
    const char* algorithm = signatureAlgorithmOid(key.publicKey.algorithm);
    Builder tbs;
    tbs.add(kSequence, [&] {
        // The explicit [0] version holds 2, which marks X.509 version 3.
        tbs.add(contextTag(0, true), [&] { tbs.addUnsigned(2); });
        tbs.addUnsigned(serial);
        tbs.add(kSequence, [&] { tbs.addOid(algorithm); });
        writeName(tbs, name);
        tbs.add(kSequence, [&] {
            // A fixed validity, with both ends written as UTCTime.
            for (const std::string time : {"260101000000Z", "360101000000Z"})
                tbs.addPrimitive(kUtcTime, Bytes(time.begin(), time.end()));
        });
        writeName(tbs, name);
        writeSubjectPublicKeyInfo(tbs, key.publicKey);
        // One extension, with no critical flag. Its value is the DER of an OCTET STRING holding
        // the identifier, wrapped again in the extension's own OCTET STRING.
        tbs.add(contextTag(3, true), [&] {
            tbs.add(kSequence, [&] {
                tbs.add(kSequence, [&] {
                    tbs.addOid(oid::kSubjectKeyIdentifier);
                    Builder value;
                    value.addOctetString(keyIdentifierOf(key));
                    Bytes bytes;
                    value.finish(bytes);
                    tbs.addOctetString(bytes);
                });
            });
        });
    });
    Bytes toBeSigned, r, s, der;
    tbs.finish(toBeSigned);
    signerFor(key)(toBeSigned, r, s);
    Builder certificate;
    certificate.add(kSequence, [&] {
        // The signed TBS bytes go in unchanged, so the certificate carries exactly what was
        // signed.
        certificate.addEncoded(toBeSigned);
        certificate.add(kSequence, [&] { certificate.addOid(algorithm); });
        // signatureValue joins the r and s halves into the signature's bytes.
        certificate.addBitString(signatureValue(r, s));
    });
    certificate.finish(der);
    return der;
}

} // namespace dertest
