#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Gost3411.h"
#include "Streebog.h"

// A digest computed piece by piece, for documents too large to hold at once: one object per
// document, fed in any number of pieces of any size, the digest taken once at the end.
namespace gost {

enum class HashAlgorithm {
    Gost3411_94, // GOST R 34.11-94 with the CryptoPro parameter set: 32 bytes
    Streebog256,
    Streebog512,
};

// 32 or 64 bytes.
std::size_t digestSize(HashAlgorithm algorithm);

class HashSession {
public:
    explicit HashSession(HashAlgorithm algorithm);
    HashSession(const HashSession&) = delete;
    HashSession& operator=(const HashSession&) = delete;

    HashAlgorithm algorithm() const { return algorithm_; }
    bool finished() const { return finished_; }

    // False once the digest has been taken.
    bool update(const std::uint8_t* data, std::size_t size);
    // The digest of everything given, as the hash writes it; false when it was taken before.
    bool finish(std::vector<std::uint8_t>& digest);

private:
    HashAlgorithm algorithm_;
    std::optional<Gost3411> gost94_;
    std::optional<Streebog> streebog_;
    bool finished_ = false;
};

// The digest of bytes held at once.
std::vector<std::uint8_t> digestOf(HashAlgorithm algorithm, const std::uint8_t* data,
                                   std::size_t size);

} // namespace gost
