/*
 * Builds CMS SignedData for one new signer, either from scratch or beside an existing SignedData's
 * signers. Both entry points follow the same path: read the signer's certificate for its key
 * algorithm and raw issuer and serial, check that any extra certificates split, get the document's
 * digest, then buildSignerInfo encodes the signed attributes, hands their DER to the caller's
 * CmsSigner and wraps the result. The pieces are gathered as whole encodings in SignedDataElements
 * and writeSignedData assembles them into a ContentInfo, with the builder sorting each SET OF.
 */
#include "CmsSign.h"

#include <ctime>

#include "Builder.h"
#include "Certificate.h"
#include "CmsAlgorithms.h"
#include "GostKey.h"
#include "OidTable.h"
#include "SignedData.h"
#include "Time.h"

namespace der {

namespace {

// Signed attributes are written as a SET OF to be signed, and carried under [0] IMPLICIT.
constexpr std::uint8_t kImplicitAttributesOctet = 0xA0;

struct SignerCertificate {
    CertificateParts parts;
    KeyAlgorithm key = KeyAlgorithm::Gost2012_256;
};

// Parses the certificate twice: parseCertificate for the public key algorithm, splitCertificate
// for the raw issuer and serial number elements that the SignerInfo copies byte for byte. A key
// that is not GOST fails before the split.
Error readSignerCertificate(const Bytes& der, SignerCertificate& out) {
    Certificate certificate;
    if (const Error e = parseCertificate(der.data(), der.size(), certificate); e != Error::None)
        return e;
    if (!keyAlgorithmByOid(certificate.publicKeyAlgorithm, out.key))
        return Error::UnknownAlgorithm;
    return splitCertificate(der.data(), der.size(), out.parts);
}

// Only checks that each extra certificate splits; the first failure is returned, so a bad chain
// certificate stops the signature before the signer is ever called.
Error checkCertificates(const std::vector<Bytes>& certificates) {
    for (const Bytes& der : certificates) {
        CertificateParts parts;
        if (const Error e = splitCertificate(der.data(), der.size(), parts); e != Error::None)
            return e;
    }
    return Error::None;
}

// A Digest document must already be exactly the hash's digest size and is copied as is; a Content
// document is hashed here. The return after the switch covers a kind value outside the three
// enumerators.
Error documentDigest(const CmsDocument& document, gost::HashAlgorithm hash, Bytes& digest) {
    switch (document.kind) {
    case CmsDocument::Kind::None:
        return Error::MissingContent;
    case CmsDocument::Kind::Content:
        digest = gost::digestOf(hash, document.data, document.size);
        return Error::None;
    case CmsDocument::Kind::Digest:
        if (document.size != gost::digestSize(hash))
            return Error::BadDigestSize;
        digest.assign(document.data, document.data + document.size);
        return Error::None;
    }
    return Error::MissingContent;
}

// Attribute ::= SEQUENCE { type, SET OF values } with the single value that `value` writes, so the
// set's sorting has nothing to reorder.
template <class Value> void writeAttribute(Builder& out, const char* type, Value&& value) {
    out.add(kSequence, [&] {
        out.addOid(type);
        out.addSetOf(value);
    });
}

// SigningCertificateV2 with the one ESSCertIDv2 of the signer's certificate, its issuer and
// serial number beside the hash.
void writeSigningCertificate(Builder& out, const Bytes& certificate,
                             const SignerCertificate& signer) {
    // The signer's whole certificate DER is hashed with the signer's own digest, the same
    // algorithm written as hashAlgorithm below.
    const Bytes hash =
        gost::digestOf(hashAlgorithmOf(signer.key), certificate.data(), certificate.size());
    // Nesting from outside in: SigningCertificateV2, its certs sequence, the one ESSCertIDv2, then
    // IssuerSerial holding GeneralNames and the serial number.
    out.add(kSequence, [&] {
        out.add(kSequence, [&] {
            out.add(kSequence, [&] {
                writeAlgorithm(out, digestAlgorithmOid(signer.key));
                out.addOctetString(hash);
                out.add(kSequence, [&] {
                    out.add(kSequence, [&] {
                        // GeneralName's directoryName, EXPLICIT since Name is a CHOICE.
                        out.add(contextTag(4, true),
                                [&] { out.addEncoded(signer.parts.issuer.bytes()); });
                    });
                    out.addEncoded(signer.parts.serialNumber.bytes());
                });
            });
        });
    });
}

// The attributes must be finished before signing because their exact DER is what the signer signs;
// the SignerInfo can only be built afterwards around the returned r and s.
Error buildSignerInfo(const Bytes& certificate, const SignerCertificate& signer,
                      const std::string& contentType, const Bytes& digest,
                      const CmsSignerOptions& options, const CmsSigner& sign, Bytes& signerInfo) {
    const std::int64_t seconds =
        options.signingTime ? *options.signingTime : static_cast<std::int64_t>(std::time(nullptr));
    Tag timeTag = 0;
    std::string timeText;
    // Tag and text both come from timeFromSeconds, so the tag written always fits the text's form;
    // its failure ends signing before anything is signed.
    if (const Error e = timeFromSeconds(seconds, timeTag, timeText); e != Error::None)
        return e;
    Builder attributes;
    // The four attributes are sorted into DER order when the set closes, so the order written here
    // does not decide their order in the signed bytes.
    attributes.addSetOf([&] {
        writeAttribute(attributes, oid::kContentType, [&] { attributes.addOid(contentType); });
        writeAttribute(attributes, oid::kSigningTime, [&] {
            attributes.addPrimitive(timeTag, Bytes(timeText.begin(), timeText.end()));
        });
        writeAttribute(attributes, oid::kMessageDigest, [&] { attributes.addOctetString(digest); });
        writeAttribute(attributes, oid::kSigningCertificateV2,
                       [&] { writeSigningCertificate(attributes, certificate, signer); });
    });
    Bytes toSign;
    if (const Error e = attributes.finish(toSign); e != Error::None)
        return e;

    Bytes r, s;
    const std::size_t size = keySize(signer.key);
    // An unset std::function also counts as failure; r and s must each be exactly the key's size,
    // so a signer that drops leading zero bytes is rejected rather than padded.
    if (!sign || !sign(toSign, r, s) || r.size() != size || s.size() != size)
        return Error::SigningFailed;
    Bytes carried = toSign;
    // Only the first octet changes, from the SET tag to [0] constructed; both are one octet, so
    // length and contents stay identical and swapping the tag back reproduces exactly the bytes
    // that were signed.
    carried[0] = kImplicitAttributesOctet;
    Builder info;
    info.add(kSequence, [&] {
        info.addUnsigned(1); // names its certificate by issuer and serial number
        info.add(kSequence, [&] {
            // issuerAndSerialNumber copies the certificate's own raw elements, so a verifier
            // comparing encodings byte for byte finds this certificate.
            info.addEncoded(signer.parts.issuer.bytes());
            info.addEncoded(signer.parts.serialNumber.bytes());
        });
        writeAlgorithm(info, digestAlgorithmOid(signer.key));
        info.addEncoded(carried);
        writeAlgorithm(info, keyAlgorithmOid(signer.key));
        info.addOctetString(signatureValue(r, s));
    });
    return info.finish(signerInfo);
}

// One AlgorithmIdentifier as a standalone encoding, ready to be one entry of the digestAlgorithms
// set.
Bytes algorithmElement(const char* dotted) {
    Builder out;
    writeAlgorithm(out, dotted);
    Bytes bytes;
    out.finish(bytes);
    return bytes;
}

// Duplicates are found by comparing whole encodings, so two certificates count as the same only
// when they are byte-identical; the first occurrence is the one kept.
void addOnce(std::vector<Bytes>& list, const Bytes& element) {
    for (const Bytes& present : list)
        if (present == element)
            return;
    list.push_back(element);
}

// The elements of a SignedData, each whole.
struct SignedDataElements {
    // signCms keeps 1; coSignCms overwrites it with the version already present.
    int version = 1;
    std::vector<Bytes> digestAlgorithms;
    Bytes encapsulatedContentInfo;
    std::vector<Bytes> certificates;
    // Left empty by signCms; an empty encoding adds no bytes, so the optional CRLs field is then
    // simply absent.
    Bytes crls;
    std::vector<Bytes> signerInfos;
};

// ContentInfo { id-signedData, [0] EXPLICIT SignedData { version, digestAlgorithms,
// encapContentInfo, [0] certificates, crls, signerInfos } }; every set is sorted on close, so the
// output order of algorithms, certificates and signers is DER order, not insertion order.
Error writeSignedData(const SignedDataElements& in, Bytes& der) {
    Builder out;
    out.add(kSequence, [&] {
        out.addOid(oid::kSignedData);
        out.add(contextTag(0, true), [&] {
            out.add(kSequence, [&] {
                out.addUnsigned(static_cast<std::uint64_t>(in.version));
                out.addSetOf([&] {
                    for (const Bytes& algorithm : in.digestAlgorithms)
                        out.addEncoded(algorithm);
                });
                out.addEncoded(in.encapsulatedContentInfo);
                // The certificates field is OPTIONAL and is left out entirely when the list is
                // empty; when present it is sorted like any SET OF under its [0] tag.
                if (!in.certificates.empty()) {
                    out.openSetOf(contextTag(0, true));
                    for (const Bytes& certificate : in.certificates)
                        out.addEncoded(certificate);
                    out.close();
                }
                out.addEncoded(in.crls);
                out.addSetOf([&] {
                    for (const Bytes& signer : in.signerInfos)
                        out.addEncoded(signer);
                });
            });
        });
    });
    return out.finish(der);
}

void addCertificates(SignedDataElements& out, const Bytes& certificate,
                     const CmsSignerOptions& options) {
    addOnce(out.certificates, certificate);
    for (const Bytes& further : options.certificates)
        addOnce(out.certificates, further);
}

} // namespace

// Every input check (certificate, extra certificates, attaching a bare digest, digest size) comes
// before buildSignerInfo, so the signer is only called once the request is known to be well
// formed.
Error signCms(const Bytes& certificate, const CmsDocument& document, bool attached,
              const CmsSignerOptions& options, const CmsSigner& sign, Bytes& der) {
    SignerCertificate signer;
    if (const Error e = readSignerCertificate(certificate, signer); e != Error::None)
        return e;
    if (const Error e = checkCertificates(options.certificates); e != Error::None)
        return e;
    if (attached && document.kind == CmsDocument::Kind::Digest)
        return Error::DigestNotAttachable;
    Bytes digest;
    if (const Error e = documentDigest(document, hashAlgorithmOf(signer.key), digest);
        e != Error::None)
        return e;
    Bytes signerInfo;
    if (const Error e =
            buildSignerInfo(certificate, signer, oid::kData, digest, options, sign, signerInfo);
        e != Error::None)
        return e;

    SignedDataElements out;
    // A fresh SignedData lists only the signer's digest algorithm.
    out.digestAlgorithms.push_back(algorithmElement(digestAlgorithmOid(signer.key)));
    Builder encapsulated;
    encapsulated.add(kSequence, [&] {
        encapsulated.addOid(oid::kData);
        // Detached: the EncapsulatedContentInfo holds only the content type, with no eContent.
        if (attached)
            encapsulated.add(contextTag(0, true), [&] {
                encapsulated.addPrimitive(kOctetString, document.data, document.size);
            });
    });
    if (const Error e = encapsulated.finish(out.encapsulatedContentInfo); e != Error::None)
        return e;
    addCertificates(out, certificate, options);
    out.signerInfos.push_back(signerInfo);
    return writeSignedData(out, der);
}

// The existing SignedData is split first and its pieces are reused as raw encodings; only the new
// SignerInfo and any absent certificate or digest algorithm are added.
Error coSignCms(const Bytes& signedData, const Bytes& certificate, const CmsDocument& document,
                const CmsSignerOptions& options, const CmsSigner& sign, Bytes& der) {
    SignedDataParts parts;
    if (const Error e = splitSignedData(signedData.data(), signedData.size(), parts);
        e != Error::None)
        return e;
    SignerCertificate signer;
    if (const Error e = readSignerCertificate(certificate, signer); e != Error::None)
        return e;
    if (const Error e = checkCertificates(options.certificates); e != Error::None)
        return e;
    const gost::HashAlgorithm hash = hashAlgorithmOf(signer.key);
    Bytes digest;
    // Attached: the digest always comes from the content inside; a given document is only
    // compared. For example, a given Digest document is copied by documentDigest and must equal
    // the computed hash, else ContentMismatch.
    if (parts.attached) {
        digest = gost::digestOf(hash, parts.content.data(), parts.content.size());
        Bytes given;
        if (document.kind != CmsDocument::Kind::None) {
            if (const Error e = documentDigest(document, hash, given); e != Error::None)
                return e;
            if (given != digest)
                return Error::ContentMismatch;
        }
    } else if (const Error e = documentDigest(document, hash, digest); e != Error::None) {
        return e;
    }
    Bytes signerInfo;
    // The existing content type, not id-data, goes into the contentType attribute so that it
    // matches the encapsulated content.
    if (const Error e = buildSignerInfo(certificate, signer, parts.contentType, digest, options,
                                        sign, signerInfo);
        e != Error::None)
        return e;

    SignedDataElements out;
    out.version = parts.version;
    for (const Reader& algorithm : parts.digestAlgorithms)
        out.digestAlgorithms.push_back(algorithm.bytes());
    bool listed = false;
    // Comparing dotted identifiers means an existing entry with absent parameters still counts as
    // listed, and no second entry for the same algorithm is added.
    for (const std::string& dotted : parts.digestAlgorithmOids)
        listed = listed || dotted == digestAlgorithmOid(signer.key);
    if (!listed)
        out.digestAlgorithms.push_back(algorithmElement(digestAlgorithmOid(signer.key)));
    out.encapsulatedContentInfo = parts.encapsulatedContentInfo.bytes();
    for (const Reader& present : parts.certificates)
        out.certificates.push_back(present.bytes());
    // Existing certificates go in first, so addOnce skips the signer's certificate or a chain
    // certificate already carried byte for byte.
    addCertificates(out, certificate, options);
    out.crls = parts.crls.bytes();
    // Existing SignerInfos are kept whole and the new one is appended; writeSignedData then sorts
    // them all.
    for (const SignerInfoParts& present : parts.signers)
        out.signerInfos.push_back(present.whole.bytes());
    out.signerInfos.push_back(signerInfo);
    return writeSignedData(out, der);
}

} // namespace der
