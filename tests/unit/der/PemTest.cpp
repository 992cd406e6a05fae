// Base64 and PEM both ways: RFC 4648's vectors, the armour's lines, and the texts that are
// refused because they have no single reading.
#include "Pem.h"

#include <gtest/gtest.h>

using namespace der;

namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(DerPemTest, Base64MatchesTheVectorsBothWays) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(toBase64(bytesOf(plain)), encoded) << plain;
        // The 0x55 already in decoded shows that fromBase64 replaces its output rather than
        // appending to it.
        Bytes decoded{0x55};
        ASSERT_TRUE(fromBase64(encoded, decoded)) << encoded;
        EXPECT_EQ(decoded, bytesOf(plain)) << encoded;
    }
    // Every byte value from 0 to 255 must survive encoding and decoding.
    const Bytes all = [] {
        Bytes b;
        for (int i = 0; i < 256; ++i)
            b.push_back(static_cast<std::uint8_t>(i));
        return b;
    }();
    Bytes back;
    ASSERT_TRUE(fromBase64(toBase64(all), back));
    EXPECT_EQ(back, all);
}

TEST(DerPemTest, Base64RefusesTextWithoutOneReading) {
    // These are refused for wrong padding counts, padding in the middle, URL-safe or foreign
    // characters, and a non-ASCII byte. "Zh==" is refused because it leaves non-zero bits after
    // the single byte 'f'.
    for (const char* text : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm8=Zm8=", "Zm!v", "=Zm8",
                             "Zm-v", "Zm_v", "Zg===", "Zm9vZm!vYmFy", "Zm9v\xffm9vYmFy"}) {
        Bytes out{0x55};
        EXPECT_FALSE(fromBase64(text, out)) << text;
        // A refused text leaves the output exactly as it was.
        EXPECT_EQ(out, Bytes{0x55}) << text;
    }
    Bytes out;
    // Spaces, CR and LF anywhere are ignored. Text that is only whitespace decodes to nothing.
    EXPECT_TRUE(fromBase64(" Zm9v\r\nYmFy \n", out));
    EXPECT_EQ(out, bytesOf("foobar"));
    EXPECT_TRUE(fromBase64(" \r\n", out));
    EXPECT_TRUE(out.empty());
}

TEST(DerPemTest, PemWrapsLinesAndReadsBack) {
    EXPECT_EQ(toPem(bytesOf("Ma"), "X"), "-----BEGIN X-----\nTWE=\n-----END X-----\n");
    // 100 bytes encode to 136 characters, so the first 64 must stand alone on a line of the
    // armour.
    const Bytes long_(100, 0xAB);
    const std::string pem = toPem(long_, "CERTIFICATE");
    EXPECT_NE(pem.find("\n" + toBase64(long_).substr(0, 64) + "\n"), std::string::npos);
    Bytes back;
    ASSERT_TRUE(fromPemOrBase64(pem, "CERTIFICATE", back));
    EXPECT_EQ(back, long_);
    // Bare Base64 with surrounding whitespace is accepted when there is no armour.
    ASSERT_TRUE(fromPemOrBase64("  " + toBase64(long_) + "\n", "CERTIFICATE", back));
    EXPECT_EQ(back, long_);
}

TEST(DerPemTest, PemRefusesOtherLabelsAndStrayText) {
    const std::string pem = toPem(bytesOf("foobar"), "CERTIFICATE");
    Bytes out;
    // Refused here are a wrong label, text before the armour, two blocks, a truncated end line,
    // and a bad character inside the body.
    EXPECT_FALSE(fromPemOrBase64(pem, "CERTIFICATE REQUEST", out));
    EXPECT_FALSE(fromPemOrBase64("note\n" + pem, "CERTIFICATE", out));
    EXPECT_FALSE(fromPemOrBase64(pem + pem, "CERTIFICATE", out));
    EXPECT_FALSE(fromPemOrBase64(pem.substr(0, pem.size() - 10), "CERTIFICATE", out));
    EXPECT_FALSE(fromPemOrBase64("-----BEGIN CERTIFICATE-----\nZm9v!\n-----END CERTIFICATE-----",
                                 "CERTIFICATE", out));
}
