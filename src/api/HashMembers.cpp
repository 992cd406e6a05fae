// Hashing a document in pieces, for documents too large for one call: a session per document,
// kept by the element until its digest is taken or the element goes.
#include "Exception.h"
#include "HashSession.h"
#include "Pem.h"
#include "kestrovaAPI.h"

namespace {

// Sessions an element may keep open at once: a page that leaks them is stopped, not the
// process's memory.
constexpr std::size_t maxSessions = 16;

gost::HashAlgorithm hashAlgorithmNamed(const std::string& name) {
    const std::pair<const char*, gost::HashAlgorithm> names[] = {
        {"streebog256", gost::HashAlgorithm::Streebog256},
        {"streebog512", gost::HashAlgorithm::Streebog512},
        {"gost3411-94", gost::HashAlgorithm::Gost3411_94},
        // The digest of a key's signatures, by the key's algorithm.
        {"gost2012-256", gost::HashAlgorithm::Streebog256},
        {"gost2012-512", gost::HashAlgorithm::Streebog512},
        {"gost2001", gost::HashAlgorithm::Gost3411_94},
    };
    for (const auto& [known, algorithm] : names)
        if (name == known)
            return algorithm;
    throw Exception(-25, "hashAlgorithmNamed");
}

} // namespace

FB::variant kestrovaAPI::doHashBegin(const std::string& algorithm) {
    const gost::HashAlgorithm hash = hashAlgorithmNamed(algorithm);
    std::lock_guard<std::mutex> lock(m_hashSessionsMutex);
    if (m_hashSessions.size() >= maxSessions)
        throw Exception(-13, "doHashBegin");
    const std::int32_t id = m_nextHashSession++;
    m_hashSessions.emplace(id, std::make_unique<gost::HashSession>(hash));
    return id;
}

FB::variant kestrovaAPI::doHashUpdate(std::int32_t session, const std::string& data) {
    der::Bytes piece;
    if (!der::fromBase64(data, piece))
        throw Exception(-10, "doHashUpdate");
    std::lock_guard<std::mutex> lock(m_hashSessionsMutex);
    const auto found = m_hashSessions.find(session);
    if (found == m_hashSessions.end())
        throw Exception(-20, "doHashUpdate");
    found->second->update(piece.data(), piece.size());
    return true;
}

FB::variant kestrovaAPI::doHashFinish(std::int32_t session) {
    std::unique_ptr<gost::HashSession> ended;
    {
        std::lock_guard<std::mutex> lock(m_hashSessionsMutex);
        const auto found = m_hashSessions.find(session);
        if (found == m_hashSessions.end())
            throw Exception(-20, "doHashFinish");
        ended = std::move(found->second);
        m_hashSessions.erase(found);
    }
    der::Bytes digest;
    ended->finish(digest);
    return der::toBase64(digest);
}
