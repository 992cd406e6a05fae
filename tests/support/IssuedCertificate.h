#pragma once

#include "GostKey.h"
#include "Name.h"

#include <cstdint>

// A version 3 certificate for a public key, laid out as a certification authority issues one,
// for tests of what the plug-in reads from certificates and which key it binds them to. The
// signature is filler: the plug-in stores and reads certificates, it does not check their
// issuers' signatures.
// Certificates of one issuer need serial numbers of their own: signatures name their
// certificate by the two.
der::Bytes issuedCertificate(const der::GostPublicKey& key, const der::Name& subject,
                             const der::Name& issuer, unsigned keyUsage,
                             std::uint64_t serialNumber = 0x0123456789AB);
