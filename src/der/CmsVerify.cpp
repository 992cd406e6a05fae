/*
 * Checks each signer of a CMS SignedData against one document: the caller's, or the encapsulated
 * content when none is given. verifyCms splits the SignedData and shares one DocumentDigests
 * across all signers so each hash is computed once; checkSigner finds the signer's certificate
 * among those carried, requires the digest and signature identifiers to match the key, checks the
 * signed attributes and finally the signature through signatureHolds. A signer's failure goes into
 * its own report; only a failed split or a missing document fails the whole call.
 */
#include "CmsVerify.h"

#include <optional>

#include "CmsAlgorithms.h"
#include "Gost2012.h"
#include "GostSignature.h"
#include "Oid.h"
#include "OidTable.h"
#include "ParameterSets.h"
#include "SignedData.h"

namespace der {

namespace {

// The subject key identifier a certificate carries, or empty.
Bytes subjectKeyIdentifierOf(const Certificate& certificate) {
    // Takes the first subject key identifier extension whose value is exactly one OCTET STRING; a
    // malformed value is skipped and the search goes on.
    for (const Extension& extension : certificate.extensions)
        if (extension.oid == oid::kSubjectKeyIdentifier) {
            Reader value(extension.value);
            Bytes identifier;
            if (value.readOctetString(identifier) == Error::None && value.empty())
                return identifier;
        }
    return {};
}

// A certificate that does not parse never matches. When the signer names a subject key identifier
// only that is compared; otherwise issuer and serial are compared as raw encodings, byte for byte.
// `certificate` is filled even when the result is false.
bool namesCertificate(const SignerInfoParts& signer, const Reader& element,
                      Certificate& certificate) {
    const Bytes der = element.bytes();
    if (parseCertificate(der.data(), der.size(), certificate) != Error::None)
        return false;
    if (!signer.subjectKeyIdentifier.empty())
        return subjectKeyIdentifierOf(certificate) == signer.subjectKeyIdentifier;
    CertificateParts parts;
    splitCertificate(der.data(), der.size(), parts);
    return parts.issuer.bytes() == signer.issuer.bytes() &&
           parts.serialNumber.bytes() == signer.serialNumber.bytes();
}

// The DER encoding of an identifier, tag and length included, as the signers look sets up.
Bytes oidElement(const std::string& dotted) {
    Builder out;
    out.addOid(dotted);
    Bytes bytes;
    out.finish(bytes);
    return bytes;
}

// Whether the signature value (s then r, most significant byte first) holds for the hash
// under the certificate's key.
bool signatureHolds(KeyAlgorithm key, const Certificate& certificate, const Bytes& hash,
                    const Bytes& value) {
    const std::size_t size = keySize(key);
    // With a key size of 32, the value must be 64 bytes, the hash 32 and the public key 64.
    if (value.size() != 2 * size || hash.size() != size || certificate.publicKey.size() != 2 * size)
        return false;
    // The value holds s then r, each most significant byte first; reading the last `size` bytes
    // backwards yields r least significant byte first, and the first `size` bytes backwards yield
    // s the same way, the order in which both are passed to verification.
    const Bytes r(value.rbegin(), value.rbegin() + static_cast<std::ptrdiff_t>(size));
    const Bytes s(value.rbegin() + static_cast<std::ptrdiff_t>(size), value.rend());
    // The parameter set lookups take the identifier's DER encoding, so the dotted text is encoded
    // again.
    const Bytes set = oidElement(certificate.parameterSet);
    const std::uint8_t* point = certificate.publicKey.data();
    if (key == KeyAlgorithm::Gost2001) {
        // A zero letter means the parameter set is not one known here, and the check fails; the
        // two halves of the public key are passed separately.
        const char letter = gost::parameterSetLetter(set.data(), set.size());
        return letter &&
               gost::verifyHash(letter, point, point + size, hash.data(), r.data(), s.data());
    }
    gost::ParamSet2012 curve;
    // The curve must be known and of the key's size, so a 512-bit curve named for a 256-bit key
    // fails.
    return gost::paramSet2012ByOid(set.data(), set.size(), curve) && gost::keySize(curve) == size &&
           gost::verify2012(curve, point, hash.data(), r.data(), s.data());
}

// The document's digest under each algorithm, hashed once however many signers use it.
class DocumentDigests {
public:
    explicit DocumentDigests(const CmsDocument& document) : document_(document) {}

    // A Digest document is not cached, only its size checked against the requested hash on each
    // call; a Content document is hashed on first request for each algorithm and then reused.
    Error digest(gost::HashAlgorithm hash, Bytes& digest) {
        if (document_.kind == CmsDocument::Kind::Digest) {
            if (document_.size != gost::digestSize(hash))
                return Error::BadDigestSize;
            digest.assign(document_.data, document_.data + document_.size);
            return Error::None;
        }
        std::optional<Bytes>& known = known_[static_cast<std::size_t>(hash)];
        if (!known)
            known = gost::digestOf(hash, document_.data, document_.size);
        digest = *known;
        return Error::None;
    }

private:
    CmsDocument document_;
    std::optional<Bytes> known_[3]; // by HashAlgorithm
};

Error checkSigner(const SignedDataParts& parts, const SignerInfoParts& signer,
                  DocumentDigests& document, CmsSignerReport& report) {
    // Recorded before any check, so the report shows the identifiers even for a signer that fails.
    report.digestAlgorithm = signer.digestAlgorithm;
    report.signatureAlgorithm = signer.signatureAlgorithm;
    // The first carried certificate that matches wins; only certificateDer, not certificate, tells
    // whether one was found.
    for (const Reader& element : parts.certificates)
        if (namesCertificate(signer, element, report.certificate)) {
            report.certificateDer = element.bytes();
            break;
        }
    if (report.certificateDer.empty())
        return Error::SignerNotFound;
    KeyAlgorithm key;
    // The digest identifier must be exactly the key's own digest, and the signature identifier one
    // of the two the key allows.
    if (!keyAlgorithmByOid(report.certificate.publicKeyAlgorithm, key) ||
        signer.digestAlgorithm != digestAlgorithmOid(key) ||
        !isSignatureOf(signer.signatureAlgorithm, key))
        return Error::UnknownAlgorithm;
    const gost::HashAlgorithm hash = hashAlgorithmOf(key);

    Bytes digest;
    if (const Error e = document.digest(hash, digest); e != Error::None)
        return e;
    // Without signed attributes the signature is over the document's digest itself.
    Bytes signedHash = digest;
    if (signer.hasSignedAttributes) {
        SignedAttributes attributes;
        if (const Error e = readSignedAttributes(signer.signedAttributes, attributes);
            e != Error::None)
            return e;
        // The signed contentType must equal the encapsulated one; a mismatch is an error, not a
        // flag.
        if (attributes.contentType != parts.contentType)
            return Error::BadAttributes;
        report.signingTime = attributes.signingTime;
        report.hasSigningCertificate = attributes.hasSigningCertificate;
        gost::HashAlgorithm certificateHash;
        // The certificate hash is compared only when its algorithm is one known here; otherwise
        // signingCertificateMatches stays false.
        if (attributes.hasSigningCertificate &&
            hashAlgorithmByOid(attributes.certificateHashAlgorithm, certificateHash))
            report.signingCertificateMatches =
                gost::digestOf(certificateHash, report.certificateDer.data(),
                               report.certificateDer.size()) == attributes.certificateHash;
        report.digestMatches = attributes.messageDigest == digest;
        const Bytes toSign = signedAttributesToSign(signer.signedAttributes);
        // With attributes, the signature covers the hash of the attributes' signed form, not the
        // document digest.
        signedHash = gost::digestOf(hash, toSign.data(), toSign.size());
    }
    report.signatureValid = signatureHolds(key, report.certificate, signedHash, signer.signature);
    if (!signer.hasSignedAttributes)
        report.digestMatches = report.signatureValid;
    return Error::None;
}

} // namespace

Error verifyCms(const Bytes& signedData, const CmsDocument& document, CmsReport& report) {
    SignedDataParts parts;
    if (const Error e = splitSignedData(signedData.data(), signedData.size(), parts);
        e != Error::None)
        return e;
    CmsDocument checked = document;
    if (checked.kind == CmsDocument::Kind::None) {
        // A detached SignedData cannot fall back to content it does not carry.
        if (!parts.attached)
            return Error::MissingContent;
        checked = {CmsDocument::Kind::Content, parts.content.data(), parts.content.size()};
    }
    DocumentDigests digests(checked);
    CmsReport out;
    out.attached = parts.attached;
    out.contentType = parts.contentType;
    for (const SignerInfoParts& signer : parts.signers) {
        CmsSignerReport signerReport;
        signerReport.error = checkSigner(parts, signer, digests, signerReport);
        // Flags are cleared whenever checkSigner reports an error, so a report with an error never
        // shows a flag set, whatever was set before it returned.
        if (signerReport.error != Error::None) {
            signerReport.signingCertificateMatches = false;
            signerReport.digestMatches = false;
            signerReport.signatureValid = false;
        }
        out.signers.push_back(signerReport);
    }
    // `report` is assigned only here, so any earlier return leaves the caller's report untouched.
    report = out;
    return Error::None;
}

} // namespace der
