// CMS signatures through the scripting object against the software token: made with a
// container's key and its certificate, detached, attached and over a digest hashed in pieces,
// co-signed, and checked by the verify member; the input refused before any PIN is asked.
#include "ApiFixture.h"
#include "Certificate.h"
#include "Encodings.h"
#include "HashSession.h"
#include "IssuedCertificate.h"
#include "Pem.h"

#include <gmock/gmock.h>

namespace {

using ::testing::IsEmpty;

// Parses the text into a name. A text the parser refuses is a non-fatal failure that quotes the
// text, and the name comes back in whatever state the parser left it, so the caller carries on.
der::Name nameOf(const std::string& text) {
    der::Name name;
    EXPECT_EQ(der::nameFromText(text, name), der::Error::None) << text;
    return name;
}

// Takes the string's bytes as they are, including a NUL and bytes above 0x7F, and encodes them as
// base64, which is the form the data arguments use.
std::string base64(const std::string& text) {
    return der::toBase64(der::Bytes(text.begin(), text.end()));
}

// The '\0' is added on its own because a literal would end there. With the 0xFF and 0x80 bytes it
// checks that binary content survives base64, hashing and signing. The whole string is 34 bytes.
const std::string kDocument = std::string("A document to sign\n") + '\0' + "\xFF\x80 binary tail";

class CmsMembersTest : public ApiFixture {
protected:
    // Only the plug-in is made here; each test enrolls its own containers.
    void SetUp() override { createPlugin(); }

    // A container with a 2012-256 key and its certificate.
    void enrolled(const std::string& name, const std::string& commonName) {
        // The new key comes back as hex. The bytes pass through reverseHalves before they go into
        // the certificate as the container's public key.
        Bytes key = hexToBytes(text("kvxGenerateKeyPair", {name, "gost2012-256", "TCA"}));
        reverseHalves(key);
        // ++serialNumber gives 1001 to the first enrollment and 1002 to the second, so two
        // containers in one test never share a serial.
        const Bytes certificate =
            issuedCertificate({der::KeyAlgorithm::Gost2012_256, "1.2.643.7.1.2.1.1.1", key},
                              nameOf("CN=" + commonName), nameOf("CN=Test CA"),
                              der::kDigitalSignature, ++serialNumber);
        // The import must report this container, which shows the plug-in matched the certificate
        // to the key just made. An ASSERT here leaves only this helper, not the test.
        ASSERT_EQ(call("kvxImportCertificate", {der::toBase64(certificate)})
                      .convert_to<FB::VariantMap>()
                      .at("container")
                      .convert_to<std::string>(),
                  name);
    }
    // Starts at 1000 in every test, because gtest builds a new fixture for each one.
    std::uint64_t serialNumber = 1000;

    FB::VariantMap verify(const std::string& signature, const FB::variant& data,
                          const FB::VariantMap& options = {}) {
        // The options map is always passed as the third argument, empty when the caller gives
        // none.
        return call("kvxVerifyCms", {signature, data, options}).convert_to<FB::VariantMap>();
    }
    static std::vector<FB::VariantMap> signers(const FB::VariantMap& report) {
        std::vector<FB::VariantMap> out;
        // at() throws std::out_of_range if the report has no "signers" entry.
        for (const FB::variant& s : report.at("signers").convert_to<FB::VariantList>())
            out.push_back(s.convert_to<FB::VariantMap>());
        return out;
    }
    // Feeds the data in 7-byte pieces. For the 34-byte document these start at 0, 7, 14, 21 and
    // 28, and the last piece is 6 bytes. Empty data makes no update call at all, only begin and
    // finish.
    std::string digestInPieces(const std::string& algorithm, const std::string& data) {
        const int session = call("kvxHashBegin", {algorithm}).convert_to<int>();
        for (std::size_t at = 0; at < data.size(); at += 7)
            EXPECT_TRUE(
                call("kvxHashUpdate", {session, base64(data.substr(at, 7))}).convert_to<bool>());
        // The finish answer is the digest as base64 text, which is why callers compare it with
        // der::toBase64 of the one-shot digest.
        return text("kvxHashFinish", {session});
    }
};

TEST_F(CmsMembersTest, SignaturesVerifyDetachedAttachedAndOverADigest) {
    enrolled("signer", "Ivanov");
    // With no options the signature is detached, as the "attached" false below confirms, so verify
    // needs the document.
    const std::string detached = text("kvxSignCms", {"signer", base64(kDocument)});
    const FB::VariantMap report = verify(detached, base64(kDocument));
    EXPECT_TRUE(report.at("valid").convert_to<bool>());
    EXPECT_FALSE(report.at("attached").convert_to<bool>());
    ASSERT_EQ(signers(report).size(), 1u);
    const FB::VariantMap signer = signers(report)[0];
    EXPECT_EQ(signer.at("subject").convert_to<std::string>(), "CN=Ivanov");
    EXPECT_TRUE(signer.at("signingCertificateMatches").convert_to<bool>());
    // Only the length is checked, so the test does not depend on the clock.
    EXPECT_EQ(signer.at("signingTime").convert_to<std::string>().size(), 20u);

    const std::string attached =
        text("kvxSignCms", {"signer", base64(kDocument), FB::VariantMap{{"attached", true}}});
    // A null data argument is enough: the content is taken from inside the attached signature.
    EXPECT_TRUE(verify(attached, FB::variant()).at("valid").convert_to<bool>());
    EXPECT_TRUE(verify(attached, FB::variant()).at("attached").convert_to<bool>());

    // Hashing in 7-byte pieces must give the same Streebog-256 digest as hashing the whole
    // document in one go.
    const std::string digest = digestInPieces("gost2012-256", kDocument);
    const Bytes whole =
        gost::digestOf(gost::HashAlgorithm::Streebog256,
                       reinterpret_cast<const std::uint8_t*>(kDocument.data()), kDocument.size());
    EXPECT_EQ(digest, der::toBase64(whole));
    const std::string overDigest =
        text("kvxSignCms", {"signer", digest, FB::VariantMap{{"digest", true}, {"pem", true}}});
    // rfind with position 0 can only match at the start, so this checks that "pem" makes the
    // answer begin with the PEM header.
    EXPECT_EQ(overDigest.rfind("-----BEGIN CMS-----\n", 0), 0u);
    // A signature made over a digest verifies against the full document and also against the
    // digest alone when "digest" is true.
    EXPECT_TRUE(verify(overDigest, base64(kDocument)).at("valid").convert_to<bool>());
    EXPECT_TRUE(verify(overDigest, digest, FB::VariantMap{{"digest", true}})
                    .at("valid")
                    .convert_to<bool>());
    expectIdle();
}

TEST_F(CmsMembersTest, CoSignedSignatureKeepsBothSignersAndChangesAreCaught) {
    enrolled("first", "First");
    enrolled("second", "Second");
    const std::string signed1 = text("kvxSignCms", {"first", base64(kDocument)});
    // signed1 is detached, so the co-signer must get the document through the "data" option.
    const std::string signed2 =
        text("kvxCoSignCms", {"second", signed1, FB::VariantMap{{"data", base64(kDocument)}}});
    const FB::VariantMap report = verify(signed2, base64(kDocument));
    EXPECT_TRUE(report.at("valid").convert_to<bool>());
    ASSERT_EQ(signers(report).size(), 2u);
    // The existing signer is reported first and the co-signer is appended after it.
    EXPECT_EQ(signers(report)[0].at("subject").convert_to<std::string>(), "CN=First");
    EXPECT_EQ(signers(report)[1].at("subject").convert_to<std::string>(), "CN=Second");

    // Another document: both digests fail; a changed signature: that signer fails.
    const FB::VariantMap other = verify(signed2, base64(kDocument + "!"));
    EXPECT_FALSE(other.at("valid").convert_to<bool>());
    for (const FB::VariantMap& signer : signers(other))
        EXPECT_FALSE(signer.at("digestMatches").convert_to<bool>());
    Bytes changed;
    ASSERT_TRUE(der::fromBase64(signed2, changed));
    // The expectations below rely on the byte three from the end lying in the second signer's
    // signature value. Flipping its lowest bit breaks that signer and leaves the first one valid.
    changed[changed.size() - 3] ^= 0x01;
    const FB::VariantMap broken = verify(der::toBase64(changed), base64(kDocument));
    EXPECT_FALSE(broken.at("valid").convert_to<bool>());
    EXPECT_TRUE(signers(broken)[0].at("signatureValid").convert_to<bool>());
    EXPECT_FALSE(signers(broken)[1].at("signatureValid").convert_to<bool>());

    // An attached signature co-signed with another document than the one inside.
    const std::string attached =
        text("kvxSignCms", {"first", base64(kDocument), FB::VariantMap{{"attached", true}}});
    // On failure the member answers with a number instead of signature text, here because the
    // given data differs from the content inside.
    EXPECT_EQ(call("kvxCoSignCms", {"second", attached, FB::VariantMap{{"data", base64("x")}}})
                  .convert_to<int>(),
              -29);
    expectIdle();
}

TEST_F(CmsMembersTest, BadInputFailsWithItsCodeBeforeThePinIsAsked) {
    enrolled("signer", "Ivanov");
    // This container has a key but no certificate; the first case uses it.
    text("kvxGenerateKeyPair", {"no certificate", "gost2012-256", "TCA"});
    // The size of what the fixture recorded on "stdin" counts PIN prompts. One good signature must
    // grow it, and none of the bad cases below may.
    const std::size_t asked = recorded("stdin").size();
    const std::string detached = text("kvxSignCms", {"signer", base64(kDocument)});
    const std::size_t askedOnce = recorded("stdin").size();
    EXPECT_GT(askedOnce, asked);
    const struct {
        const char* what;
        const char* member;
        FB::VariantList args;
        int code;
    } cases[] = {
        {"a container without a certificate", "kvxSignCms", {"no certificate", base64("x")}, -20},
        {"no such container", "kvxSignCms", {"nothing here", base64("x")}, -20},
        {"data that is not base64", "kvxSignCms", {"signer", "not base64!"}, -10},
        {"a digest of the wrong length",
         "kvxSignCms",
         {"signer", base64("short"), FB::VariantMap{{"digest", true}}},
         -27},
        {"an attached signature of a digest",
         "kvxSignCms",
         {"signer", base64(std::string(32, 'd')),
          FB::VariantMap{{"digest", true}, {"attached", true}}},
         -28},
        {"an unknown option",
         "kvxSignCms",
         {"signer", base64("x"), FB::VariantMap{{"detached", true}}},
         -10},
        {"an option of the wrong kind",
         "kvxSignCms",
         {"signer", base64("x"), FB::VariantMap{{"attached", "yes"}}},
         -10},
        {"a further certificate that is none",
         "kvxSignCms",
         {"signer", base64("x"), FB::VariantMap{{"certificates", FB::VariantList{"AAAA"}}}},
         -22},
        {"co-signing what is no signature", "kvxCoSignCms", {"signer", base64("not CMS")}, -26},
        {"co-signing a detached one without its document",
         "kvxCoSignCms",
         {"signer", detached},
         -28},
        {"checking what is no signature", "kvxVerifyCms", {base64("not CMS")}, -26},
        {"checking a detached one without its document", "kvxVerifyCms", {detached}, -28},
    };
    // Each member's answer, read as an int, must equal its case's code; the label is printed when
    // it does not.
    for (const auto& c : cases)
        EXPECT_EQ(call(c.member, c.args).convert_to<int>(), c.code) << c.what;
    EXPECT_EQ(recorded("stdin").size(), askedOnce);
    expectIdle();
}

TEST_F(CmsMembersTest, HashSessionsAreTheElementsAndBounded) {
    EXPECT_EQ(digestInPieces("streebog512", kDocument),
              der::toBase64(gost::digestOf(gost::HashAlgorithm::Streebog512,
                                           reinterpret_cast<const std::uint8_t*>(kDocument.data()),
                                           kDocument.size())));
    EXPECT_EQ(digestInPieces("gost3411-94", ""),
              der::toBase64(gost::digestOf(gost::HashAlgorithm::Gost3411_94, nullptr, 0)));
    EXPECT_EQ(call("kvxHashBegin", {"sha256"}).convert_to<int>(), -25);
    const int session = call("kvxHashBegin", {"streebog256"}).convert_to<int>();
    // A rejected update does not end the session: the finish on the next line still succeeds.
    EXPECT_EQ(call("kvxHashUpdate", {session, "no base64!"}).convert_to<int>(), -10);
    text("kvxHashFinish", {session});
    // A digest is taken once: the session is gone with it.
    EXPECT_EQ(call("kvxHashUpdate", {session, base64("x")}).convert_to<int>(), -20);
    EXPECT_EQ(call("kvxHashFinish", {session}).convert_to<int>(), -20);
    EXPECT_EQ(call("kvxHashFinish", {12345}).convert_to<int>(), -20);
    std::vector<int> open;
    // Every earlier session has been finished, so these 16 are all the open ones. The 17th begin
    // is refused, and finishing one frees a place for a new, positive handle.
    for (int i = 0; i < 16; ++i)
        open.push_back(call("kvxHashBegin", {"streebog256"}).convert_to<int>());
    EXPECT_EQ(call("kvxHashBegin", {"streebog256"}).convert_to<int>(), -13);
    text("kvxHashFinish", {open.front()});
    EXPECT_GT(call("kvxHashBegin", {"streebog256"}).convert_to<int>(), 0);
}

} // namespace
