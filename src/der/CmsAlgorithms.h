#pragma once

#include <string>

#include "Builder.h"
#include "Error.h"
#include "GostKey.h"
#include "HashSession.h"
#include "Reader.h"

// The algorithms of GOST signatures in CMS: a key signs with the digest of its own algorithm
// (GOST R 34.11-94 for 2001 keys, RFC 4490; Streebog of the key's size for 2012 keys), and the
// identifiers are written as OpenSSL's GOST engine writes them: the digest's identifier, and
// the key's own identifier as the signature algorithm, each with NULL parameters.
namespace der {

gost::HashAlgorithm hashAlgorithmOf(KeyAlgorithm key);
const char* digestAlgorithmOid(KeyAlgorithm key);

// The GOST key algorithm of a public key's identifier; false for any other.
bool keyAlgorithmByOid(const std::string& dotted, KeyAlgorithm& key);
// The hash of a digest algorithm's identifier; false for one not known here.
bool hashAlgorithmByOid(const std::string& dotted, gost::HashAlgorithm& hash);
// Whether a signature algorithm's identifier names a signature by a key of this algorithm:
// the key's own identifier, or its signature-with-digest one (RFC 4491, RFC 9215).
bool isSignatureOf(const std::string& dotted, KeyAlgorithm key);

// AlgorithmIdentifier { algorithm, NULL }.
void writeAlgorithm(Builder& out, const char* dotted);
// An AlgorithmIdentifier whose parameters are absent or NULL, as the digest and signature
// algorithms here have them.
Error readAlgorithm(Reader& in, std::string& dotted);

} // namespace der
