// CMS signatures made on the token against OpenSSL with the GOST engine: for keys of each
// algorithm, certified by an OpenSSL authority, OpenSSL verifies our detached, attached and
// digest-signed signatures and both signers of a co-signed one, and prints the four signed
// attributes; our verify member accepts OpenSSL's own signature and refuses it changed.
#include "AuthorityFixture.h"
#include "Pem.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

// name and parameterSet are what kvxGenerateKeyPair and kvxHashBegin take; engineName is the
// OpenSSL algorithm name given to genpkey.
struct Algorithm {
    const char* name;
    const char* parameterSet;
    const char* engineName;
};

// The co-sign test takes entries 1 and 2, so it signs with one 2012-256 key and one 2012-512 key.
const Algorithm kAlgorithms[] = {{"gost2001", "A", "gost2001"},
                                 {"gost2012-256", "TCA", "gost2012_256"},
                                 {"gost2012-512", "A", "gost2012_512"}};

const std::string kDocument = "Payment order No. 1, 1000 roubles\n";

std::string base64(const std::string& text) {
    return der::toBase64(der::Bytes(text.begin(), text.end()));
}

class CmsOpenSslTest : public AuthorityFixture {
protected:
    // document.txt is written in OpenSSL's folder. Both verifyDetached and OpenSSL's own cms -sign
    // read it from there.
    void SetUp() override {
        AuthorityFixture::SetUp();
        openssl.writeFile("document.txt", kDocument);
    }
    // A container of the algorithm with a certificate from the authority.
    void enroll(const std::string& name, const Algorithm& algorithm, int serial) {
        // Key, request for "CN=<name>,C=RU", issue by the test authority with the given serial,
        // then import. The answer of the import is not checked here.
        text("kvxGenerateKeyPair", {name, algorithm.name, algorithm.parameterSet});
        const FB::VariantMap request =
            call("kvxCreateRequest", {name, "CN=" + name + ",C=RU"}).convert_to<FB::VariantMap>();
        openssl.writeFile("req.pem", request.at("pem").convert_to<std::string>());
        run("x509 -req -in req.pem -CA ca.pem -CAkey ca.key -set_serial " + std::to_string(serial) +
            " -days 30 -out user.pem");
        const std::vector<unsigned char> pem = openssl.readFile("user.pem");
        call("kvxImportCertificate", {std::string(pem.begin(), pem.end())});
    }
    void writeSignature(const std::string& base64Der) {
        der::Bytes bytes;
        // If decoding fails, the ASSERT leaves this helper only, and signature.der is not
        // rewritten.
        ASSERT_TRUE(der::fromBase64(base64Der, bytes));
        openssl.writeFile("signature.der", std::string(bytes.begin(), bytes.end()));
    }
    std::string verifyDetached() {
        // -binary stops line-ending translation of the document, -content supplies the detached
        // content, and -purpose any skips the key-usage purpose check. run fails the test on a
        // non-zero exit.
        return run("cms -verify -binary -inform DER -in signature.der -content document.txt "
                   "-CAfile ca.pem -purpose any -out /dev/null");
    }
};

TEST_F(CmsOpenSslTest, OpenSslVerifiesEverySignatureTheTokenMakes) {
    int serial = 100;
    for (const Algorithm& algorithm : kAlgorithms) {
        SCOPED_TRACE(algorithm.name);
        const std::string name = std::string("signer ") + algorithm.name;
        // Serials run 101, 102, 103, one per algorithm.
        enroll(name, algorithm, ++serial);

        writeSignature(text("kvxSignCms", {name, base64(kDocument)}));
        EXPECT_THAT(verifyDetached(), HasSubstr("Verification successful"));
        const std::string printed = run("cms -cmsout -print -inform DER -in signature.der");
        for (const char* attribute :
             {"contentType", "messageDigest", "signingTime", "id-smime-aa-signingCertificateV2"})
            EXPECT_THAT(printed, HasSubstr(attribute));

        // The hash session is named with the key algorithm's name and is fed the document in two
        // pieces: 10 bytes, then the rest.
        const int session = call("kvxHashBegin", {algorithm.name}).convert_to<int>();
        call("kvxHashUpdate", {session, base64(kDocument.substr(0, 10))});
        call("kvxHashUpdate", {session, base64(kDocument.substr(10))});
        const std::string digest = text("kvxHashFinish", {session});
        // OpenSSL checks the digest-signed signature against the full document, just as it checks
        // the ordinary detached one.
        writeSignature(text("kvxSignCms", {name, digest, FB::VariantMap{{"digest", true}}}));
        EXPECT_THAT(verifyDetached(), HasSubstr("Verification successful"));

        writeSignature(
            text("kvxSignCms", {name, base64(kDocument), FB::VariantMap{{"attached", true}}}));
        // With no -content, OpenSSL takes the content from the signature and writes it to
        // content.txt, which must match the document byte for byte.
        EXPECT_THAT(run("cms -verify -binary -inform DER -in signature.der -CAfile ca.pem "
                        "-purpose any -out content.txt"),
                    HasSubstr("Verification successful"));
        const std::vector<unsigned char> content = openssl.readFile("content.txt");
        EXPECT_EQ(std::string(content.begin(), content.end()), kDocument);
    }
    expectIdle();
}

TEST_F(CmsOpenSslTest, BothSignersOfACoSignedSignatureVerify) {
    enroll("first", kAlgorithms[1], 201);
    enroll("second", kAlgorithms[2], 202);
    const std::string first = text("kvxSignCms", {"first", base64(kDocument)});
    writeSignature(
        text("kvxCoSignCms", {"second", first, FB::VariantMap{{"data", base64(kDocument)}}}));
    EXPECT_THAT(verifyDetached(), HasSubstr("Verification successful"));
    const std::string printed = run("cms -cmsout -print -inform DER -in signature.der");
    std::size_t signers = 0;
    // The test counts occurrences of "signatureAlgorithm:" in the printed structure and expects
    // two, one for each signer.
    for (std::size_t at = printed.find("signatureAlgorithm:"); at != std::string::npos;
         at = printed.find("signatureAlgorithm:", at + 1))
        ++signers;
    EXPECT_EQ(signers, 2u);
}

TEST_F(CmsOpenSslTest, OpenSslsOwnSignaturesVerifyAndChangedOnesDoNot) {
    for (const Algorithm& algorithm : kAlgorithms) {
        SCOPED_TRACE(algorithm.name);
        // Each OpenSSL key uses paramset:A, whatever parameter set the token side uses for that
        // algorithm.
        run(std::string("genpkey -algorithm ") + algorithm.engineName +
            " -pkeyopt paramset:A -out peer.key");
        run("req -x509 -new -key peer.key -subj '/CN=OpenSSL signer' -days 30 -out peer.pem");
        run("cms -sign -binary -in document.txt -signer peer.pem -inkey peer.key "
            "-outform DER -out peer.der");
        const std::vector<unsigned char> der = openssl.readFile("peer.der");
        const std::string signature = der::toBase64(der::Bytes(der.begin(), der.end()));
        const FB::VariantMap report =
            call("kvxVerifyCms", {signature, base64(kDocument)}).convert_to<FB::VariantMap>();
        EXPECT_TRUE(report.at("valid").convert_to<bool>());
        // Appending one space to the document must make the same signature report invalid.
        EXPECT_FALSE(call("kvxVerifyCms", {signature, base64(kDocument + " ")})
                         .convert_to<FB::VariantMap>()
                         .at("valid")
                         .convert_to<bool>());
    }
}

} // namespace
