#pragma once

#include "Token.h"
#include "variant.h"

#include <string>
#include <vector>

// Certificates as a page sees them: an object of fields per certificate, found by an identifier
// that is the same on every token and after every reload.

// The identifier: the Streebog-256 digest of the certificate's DER, in upper-case hexadecimal.
std::string certificateId(const Bytes& der);

// The page's object for a stored certificate: "id", "container" (the container whose key it
// belongs to, or null), "certificate" (its DER in base64), "readable" and, when the DER reads
// as a certificate, its fields: "subject" and "issuer" (RFC 4514 text), "subjectAttributes" and
// "issuerAttributes" (lists of {type, oid, value}), "serialNumber" (hexadecimal),
// "notBefore" and "notAfter" (ISO 8601 UTC), "keyAlgorithm" and "parameterSet" (the page's
// names, empty for keys of other kinds), "keyAlgorithmOid", "parameterSetOid", "keyUsage" (the
// names of its bits, absent when the extension is) and "extendedKeyUsage" (dotted purposes).
// A container holds the certificate when the certificate names it (CKA_ID) and carries its
// public key.
FB::VariantMap certificateObject(const Token::StoredCertificate& certificate,
                                 const std::vector<Token::ContainerKey>& containers);
