// Digests taken piece by piece: any cut of the document gives the digest of the whole, and a
// session is spent once its digest is taken.
#include "HashSession.h"
#include "GostCrypto.h"
#include "Streebog.h"

#include <gtest/gtest.h>

#include <vector>

using gost::HashAlgorithm;

namespace {

// The one-shot digest that each session result is compared with. The switch covers all three
// algorithms, so the final return is reached only for a value outside the enum.
std::vector<std::uint8_t> wholeDigest(HashAlgorithm algorithm,
                                      const std::vector<std::uint8_t>& data) {
    switch (algorithm) {
    case HashAlgorithm::Gost3411_94: {
        const gost::Digest d = gost::hash3411(data.data(), data.size());
        return {d.begin(), d.end()};
    }
    case HashAlgorithm::Streebog256: {
        const gost::Digest256 d = gost::streebog256(data.data(), data.size());
        return {d.begin(), d.end()};
    }
    case HashAlgorithm::Streebog512: {
        const gost::Digest512 d = gost::streebog512(data.data(), data.size());
        return {d.begin(), d.end()};
    }
    }
    return {};
}

} // namespace

TEST(HashSession, AnyCutOfTheDocumentGivesTheDigestOfTheWhole) {
    // Bytes i*7+3 truncated to 8 bits, so the content varies. For example, i=40 gives 283, stored
    // as 27.
    std::vector<std::uint8_t> document(1000);
    for (std::size_t i = 0; i < document.size(); ++i)
        document[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Pieces around the block sizes (32 and 64 bytes), empty ones among them.
    const std::vector<std::size_t> cuts[] = {
        {}, {1000}, {0, 1000, 0}, {1, 31, 32, 33, 63, 64, 65, 711}, {64, 64, 64, 808}, {999, 1}};
    for (const HashAlgorithm algorithm :
         {HashAlgorithm::Gost3411_94, HashAlgorithm::Streebog256, HashAlgorithm::Streebog512}) {
        for (const auto& pieces : cuts) {
            SCOPED_TRACE(testing::PrintToString(pieces));
            gost::HashSession session(algorithm);
            std::size_t at = 0;
            for (const std::size_t size : pieces) {
                ASSERT_TRUE(session.update(document.data() + at, size));
                at += size;
            }
            // The prefix actually fed, which is what the digest must match.
            const std::vector<std::uint8_t> hashed(document.begin(), document.begin() + at);
            std::vector<std::uint8_t> digest;
            ASSERT_TRUE(session.finish(digest));
            // 32 bytes for GOST R 34.11-94 and Streebog-256, 64 for Streebog-512.
            EXPECT_EQ(digest.size(), gost::digestSize(algorithm));
            EXPECT_EQ(digest, wholeDigest(algorithm, hashed));
            // The library's own one-shot digestOf must agree with the session too.
            EXPECT_EQ(gost::digestOf(algorithm, hashed.data(), hashed.size()), digest);
        }
    }
}

// Once finish has run, both update and finish return false.
TEST(HashSession, IsSpentOnceItsDigestIsTaken) {
    gost::HashSession session(HashAlgorithm::Streebog256);
    const std::uint8_t piece[3] = {1, 2, 3};
    ASSERT_TRUE(session.update(piece, sizeof piece));
    std::vector<std::uint8_t> digest, again;
    ASSERT_TRUE(session.finish(digest));
    EXPECT_TRUE(session.finished());
    EXPECT_FALSE(session.update(piece, sizeof piece));
    EXPECT_FALSE(session.finish(again));
    // again started empty, so this shows only that the refused finish wrote nothing into it.
    EXPECT_TRUE(again.empty());
}
