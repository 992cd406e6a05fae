/*
 * Wraps one of two hash engines behind one session. The constructor makes exactly one optional
 * engine, update and finish pass the data on to it, and finished_ turns finish into a one-time
 * step that also closes update.
 */
#include "HashSession.h"

namespace gost {

std::size_t digestSize(HashAlgorithm algorithm) {
    // Streebog512 gives 64; every other value, Gost3411_94 and Streebog256 included, gives 32.
    return algorithm == HashAlgorithm::Streebog512 ? 64 : 32;
}

HashSession::HashSession(HashAlgorithm algorithm) : algorithm_(algorithm) {
    if (algorithm == HashAlgorithm::Gost3411_94)
        gost94_.emplace();
    else
        streebog_.emplace(digestSize(algorithm));
}

bool HashSession::update(const std::uint8_t* data, std::size_t size) {
    if (finished_)
        return false;
    if (gost94_)
        gost94_->update(data, size);
    else
        streebog_->update(data, size);
    return true;
}

bool HashSession::finish(std::vector<std::uint8_t>& digest) {
    if (finished_)
        return false;
    // Set before hashing, so a second finish or any later update returns false once the engine has
    // been used up.
    finished_ = true;
    // Sized first, because the engine writes the whole digest through digest.data().
    digest.resize(digestSize(algorithm_));
    if (gost94_)
        gost94_->finish(digest.data());
    else
        streebog_->finish(digest.data());
    return true;
}

std::vector<std::uint8_t> digestOf(HashAlgorithm algorithm, const std::uint8_t* data,
                                   std::size_t size) {
    HashSession session(algorithm);
    // A fresh session is never finished, so this update and the finish below both succeed and
    // their results need no check.
    session.update(data, size);
    std::vector<std::uint8_t> digest;
    session.finish(digest);
    return digest;
}

} // namespace gost
