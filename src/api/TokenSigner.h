#pragma once

#include "Token.h"

#include <functional>
#include <string>

// Signers for the DER layer's builders (requests, CMS), which hand over the bytes to sign and
// take r and s back, each most significant byte first.

// Signs with the container's key on the token, which hashes with the key's digest and gives s
// then r.
inline std::function<bool(const Bytes&, Bytes&, Bytes&)> tokenSigner(Token& token,
                                                                     const std::string& name) {
    return [&token, name](const Bytes& toBeSigned, Bytes& r, Bytes& s) {
        const Bytes signature = token.hashAndSignByAlgorithm(name, toBeSigned);
        const std::size_t half = signature.size() / 2;
        s.assign(signature.begin(), signature.begin() + half);
        r.assign(signature.begin() + half, signature.end());
        return true;
    };
}

// Signs nothing: a builder given it checks its input and, finding nothing wrong, stops with
// SigningFailed. So the input is checked before the PIN is asked.
inline bool refuseToSign(const Bytes&, Bytes&, Bytes&) {
    return false;
}
