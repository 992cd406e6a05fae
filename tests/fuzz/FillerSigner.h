#pragma once

#include "Request.h"

// A 2012-256 public key and a signer of fixed halves, for fuzz targets that build requests:
// what they check is the writing, not the signature.
inline der::GostPublicKey fillerKey() {
    return {der::KeyAlgorithm::Gost2012_256, "1.2.643.7.1.2.1.1.1", der::Bytes(64, 0x01)};
}

inline bool fillerSigner(const der::Bytes&, der::Bytes& r, der::Bytes& s) {
    r.assign(32, 0x02);
    s.assign(32, 0x03);
    return true;
}
