#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Error.h"
#include "Tag.h"

// CMS SignedData (RFC 5652) with GOST signatures: one signer's SignerInfo made anew, or added
// beside those already there. The SignerInfo names its certificate by issuer and serial
// number and signs the attributes contentType, messageDigest, signingTime and
// signingCertificateV2 (RFC 5035, the signer's certificate hashed with the signer's digest).
namespace der {

// The document a signature is about: its bytes, or its digest under the signer's digest
// algorithm (computed piece by piece by the caller, for a detached signature only). The bytes
// stay the caller's.
struct CmsDocument {
    enum class Kind { None, Content, Digest };
    Kind kind = Kind::None;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    static CmsDocument content(const Bytes& bytes) {
        return {Kind::Content, bytes.data(), bytes.size()};
    }
    static CmsDocument digest(const Bytes& bytes) {
        return {Kind::Digest, bytes.data(), bytes.size()};
    }
};

struct CmsSignerOptions {
    // Seconds since 1970-01-01T00:00:00Z; the present moment when empty.
    std::optional<std::int64_t> signingTime;
    // Further certificates for `certificates` (the signer's chain), each DER; those already
    // there are not added twice.
    std::vector<Bytes> certificates;
};

// Signs the bytes given (the DER of the signed attributes, a SET OF) with the certificate's
// key: hashes them with the key's digest and gives r and s, each the key's size, most
// significant byte first, as a request's signer does.
using CmsSigner = std::function<bool(const Bytes& signedAttributes, Bytes& r, Bytes& s)>;

// The DER of a ContentInfo holding a SignedData with one signer, the content inside it when
// attached. The certificate's failures as parseCertificate; UnknownAlgorithm for a key that
// is not GOST; MissingContent without a document; BadDigestSize for a digest of another
// length than the key's digest; DigestNotAttachable for an attached one asked with a digest;
// BadTime for a signing time beyond the year 9999; SigningFailed when the signer fails or
// gives halves of the wrong size.
Error signCms(const Bytes& certificate, const CmsDocument& document, bool attached,
              const CmsSignerOptions& options, const CmsSigner& sign, Bytes& der);

// The SignedData with a SignerInfo added for this certificate's key; the other signers, the
// content, the certificates and the CRLs kept byte for byte; the certificate and the digest
// algorithm added where absent. A detached SignedData needs the document (or its digest);
// for an attached one a document given must be the one inside (ContentMismatch otherwise).
// The failures of splitSignedData and of signCms.
Error coSignCms(const Bytes& signedData, const Bytes& certificate, const CmsDocument& document,
                const CmsSignerOptions& options, const CmsSigner& sign, Bytes& der);

} // namespace der
