#pragma once

#include <string>
#include <vector>

#include "Certificate.h"
#include "CmsSign.h"
#include "Error.h"

// What a CMS SignedData's signatures say, checked in their mathematics and structure: for
// each signer its certificate among those the SignedData carries, its signing time, whether
// the message digest is the document's and whether the signature holds under the
// certificate's key. The certificate itself is not checked: no chain, no validity period, no
// revocation.
namespace der {

struct CmsSignerReport {
    // Why the signer could not be checked in full (SignerNotFound, UnknownAlgorithm,
    // BadAttributes, BadDigestSize, the certificate's own failures); the flags are then false.
    Error error = Error::None;
    Bytes certificateDer; // empty when not found
    Certificate certificate;
    std::string digestAlgorithm;            // dotted
    std::string signatureAlgorithm;         // dotted
    std::string signingTime;                // ISO 8601 UTC; empty when the signer gave none
    bool hasSigningCertificate = false;     // signingCertificateV2 present
    bool signingCertificateMatches = false; // and its hash is the certificate's
    bool digestMatches = false;             // the signed digest is the document's
    bool signatureValid = false;            // the signature holds under the certificate's key
};

struct CmsReport {
    bool attached = false;
    std::string contentType; // dotted
    std::vector<CmsSignerReport> signers;
};

// Checks every signer against the document: the one given or, when none is given, the content
// inside. The failures of splitSignedData; MissingContent for a detached SignedData without a
// document.
Error verifyCms(const Bytes& signedData, const CmsDocument& document, CmsReport& report);

} // namespace der
