#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Error.h"
#include "Reader.h"

// CMS SignedData (RFC 5652) split into its parts as they stand in it: the bytes of each
// element are kept, so that a co-signer can write the others' back unchanged. The readers
// point into the caller's bytes.
namespace der {

struct SignerInfoParts {
    Reader whole;
    int version = 1;
    // The signer's certificate: by issuer and serial number (version 1), the Name and the
    // INTEGER elements whole, or by subject key identifier (version 3).
    Reader issuer;
    Reader serialNumber;
    Bytes subjectKeyIdentifier;
    std::string digestAlgorithm; // dotted
    bool hasSignedAttributes = false;
    Reader signedAttributes; // the [0] element whole
    std::string signatureAlgorithm;
    Bytes signature;
};

struct SignedDataParts {
    int version = 1;
    std::vector<Reader> digestAlgorithms; // each element whole
    std::vector<std::string> digestAlgorithmOids;
    Reader encapsulatedContentInfo; // whole
    std::string contentType;        // dotted eContentType
    bool attached = false;
    Reader content;                   // the eContent's octets, when attached
    bool hasCertificates = false;     // [0] present, even empty
    std::vector<Reader> certificates; // each CertificateChoices element whole
    Reader crls;                      // the [1] element whole; empty when there is none
    std::vector<SignerInfoParts> signers;
};

// Splits a ContentInfo of type SignedData. NotSignedData for another content type; the
// reader's failures for DER it does not take (BER's indefinite lengths and constructed
// strings among them); BadSignedData for a version or a signer identifier out of RFC 5652's
// rules. The order of the SET OFs is taken as it comes: no signature covers it.
Error splitSignedData(const std::uint8_t* der, std::size_t size, SignedDataParts& parts);

// What the signed attributes say. Attributes other than these are passed over.
struct SignedAttributes {
    std::string contentType; // dotted
    Bytes messageDigest;
    std::string signingTime; // ISO 8601 UTC; empty when absent
    // The first ESSCertIDv2 of signingCertificateV2 (RFC 5035), the signer's own.
    bool hasSigningCertificate = false;
    std::string certificateHashAlgorithm; // dotted; empty for the default SHA-256
    Bytes certificateHash;
};

// Reads the [0] element of signed attributes. BadAttributes when contentType or
// messageDigest is missing, or an attribute type comes twice or with other than one value.
Error readSignedAttributes(Reader element, SignedAttributes& attributes);

// The bytes a signer signs: the signed attributes with the SET OF tag in place of [0].
Bytes signedAttributesToSign(const Reader& element);

} // namespace der
