// CMS SignedData against OpenSSL with its GOST engine: what we sign and co-sign verifies with
// `openssl cms -verify` and prints its four signed attributes; what OpenSSL signs with its own
// keys verifies with ours, and a changed document, signed attribute or signature does not.
#include "CmsSign.h"
#include "CmsVerify.h"
#include "ErrorPrinting.h"
#include "OpenSslFixture.h"
#include "Pem.h"
#include "Request.h"
#include "SelfSignedCertificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace der;

namespace {

// The document every test signs; opensslVerifies writes exactly these bytes to document.txt, and
// with -binary OpenSSL hands back the content unchanged, so the trailing newline has to survive
// the round trip for the content comparison to hold.
const std::string kDocument = "Pay 100 RUB to \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\n";

// Copies kDocument into the Bytes form that CmsDocument::content and dertest::digestOf take.
Bytes documentBytes() {
    return Bytes(kDocument.begin(), kDocument.end());
}

// A software key and a self-signed certificate over it: signCms names the certificate as signer,
// and opensslVerifies lists it as trusted.
struct Signer {
    dertest::SoftwareKey key;
    Bytes certificate;
};

// The key is made first because selfSignedCertificate needs it; the serial goes into the
// certificate.
Signer makeSigner(KeyAlgorithm algorithm, std::uint64_t serial) {
    Signer signer{dertest::makeKey(algorithm), {}};
    signer.certificate = dertest::selfSignedCertificate(signer.key, "Signer", serial);
    return signer;
}

// Each search restarts one byte past the last hit, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A signer that holds as a whole: read without error, its messageDigest matches the document and
// its signature verifies under its certificate's key.
bool sound(const CmsSignerReport& s) {
    return s.error == Error::None && s.digestMatches && s.signatureValid;
}

} // namespace

// Fixture whose helpers write, read and name files and run openssl commands; each helper below
// writes over the same cms.der.
class CmsOpenSsl : public DerOpenSsl {
protected:
    // `openssl cms -verify` of cms.der, with the signers' certificates as the trusted ones and
    // the document beside it when detached: its verdict, and the content it gives out.
    static bool opensslVerifies(const Bytes& cms, const std::vector<Bytes>& certificates,
                                bool attached, std::string* content = nullptr) {
        // One CA file holds a PEM block per certificate, so every co-signer's self-signed
        // certificate is trusted at once; -purpose any keeps OpenSSL from rejecting them for their
        // key usage.
        std::string pem;
        for (const Bytes& certificate : certificates)
            pem += toPem(certificate, "CERTIFICATE");
        writeFile("trusted.pem", pem);
        writeFile("cms.der", std::string(cms.begin(), cms.end()));
        // Written on each call but passed only when detached; attached, OpenSSL takes the content
        // from inside cms.der.
        writeFile("document.txt", kDocument);
        // The verdict needs both a zero exit status and the success line in the output; either
        // alone is not taken as success.
        int status = -1;
        const std::string output =
            openssl("cms -verify -binary -inform DER -in " + path("cms.der") +
                        (attached ? "" : " -content " + path("document.txt")) + " -CAfile " +
                        path("trusted.pem") + " -purpose any -out " + path("out.txt"),
                    status);
        // out.txt holds what OpenSSL gives out as the signed content, the document itself in both
        // attached and detached forms.
        if (content) {
            const Bytes out = readFile("out.txt");
            content->assign(out.begin(), out.end());
        }
        return status == 0 && output.find("CMS Verification successful") != std::string::npos;
    }

    // The printed structure is searched for attribute names, and its "signatureAlgorithm:" lines
    // are counted, one per SignerInfo.
    static std::string printed(const Bytes& cms) {
        writeFile("cms.der", std::string(cms.begin(), cms.end()));
        return openssl("cms -cmsout -print -inform DER -in " + path("cms.der"));
    }
};

// Each algorithm in kAlgorithms, both detached and attached.
TEST_F(CmsOpenSsl, OursVerifyWithOpenSslAndPrintTheirSignedAttributes) {
    for (const Algorithm& a : kAlgorithms)
        for (const bool attached : {false, true}) {
            SCOPED_TRACE(std::string(a.engineName) + (attached ? " attached" : " detached"));
            const Signer signer = makeSigner(a.algorithm, 0x5A);
            Bytes cms;
            ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(documentBytes()), attached,
                              {}, dertest::signerFor(signer.key), cms),
                      Error::None);
            // Comparing content against kDocument also shows that -content was used when detached
            // and that the copy inside is intact when attached.
            std::string content;
            EXPECT_TRUE(opensslVerifies(cms, {signer.certificate}, attached, &content));
            EXPECT_EQ(content, kDocument);

            // The four signed attributes signCms adds, as OpenSSL prints their names and
            // identifiers.
            const std::string text = printed(cms);
            for (const char* attribute :
                 {"object: contentType (1.2.840.113549.1.9.3)",
                  "object: signingTime (1.2.840.113549.1.9.5)",
                  "object: messageDigest (1.2.840.113549.1.9.4)",
                  "object: id-smime-aa-signingCertificateV2 (1.2.840.113549.1.9.16.2.47)"})
                EXPECT_NE(text.find(attribute), std::string::npos) << attribute << "\n" << text;

            // A signature over the document's digest is the same to OpenSSL.
            if (attached)
                continue;
            // Reached only when detached, because a digest cannot be attached; OpenSSL still gets
            // the whole document through -content and recomputes the same digest.
            const Bytes digest = dertest::digestOf(a.algorithm, documentBytes());
            ASSERT_EQ(signCms(signer.certificate, CmsDocument::digest(digest), false, {},
                              dertest::signerFor(signer.key), cms),
                      Error::None);
            EXPECT_TRUE(opensslVerifies(cms, {signer.certificate}, false));
        }
}

// signCms uses whatever signer it is given, so signing succeeds here, and only OpenSSL's check
// exposes the mismatch with the certificate's key.
TEST_F(CmsOpenSsl, ASignatureByAnotherKeyFailsWithOpenSsl) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    const dertest::SoftwareKey other = dertest::makeKey(KeyAlgorithm::Gost2012_256);
    Bytes cms;
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(documentBytes()), false, {},
                      dertest::signerFor(other), cms),
              Error::None);
    EXPECT_FALSE(opensslVerifies(cms, {signer.certificate}, false));
}

// Three signers on three different algorithms, so the SignedData ends up carrying more than one
// digest algorithm.
TEST_F(CmsOpenSsl, CoSignedOnesVerifyWithOpenSslForEverySigner) {
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "detached");
        const Signer first = makeSigner(KeyAlgorithm::Gost2012_256, 1);
        const Signer second = makeSigner(KeyAlgorithm::Gost2001, 2);
        const Signer third = makeSigner(KeyAlgorithm::Gost2012_512, 3);
        Bytes cms, coSigned, thrice;
        ASSERT_EQ(signCms(first.certificate, CmsDocument::content(documentBytes()), attached, {},
                          dertest::signerFor(first.key), cms),
                  Error::None);
        ASSERT_EQ(coSignCms(cms, second.certificate, CmsDocument::content(documentBytes()), {},
                            dertest::signerFor(second.key), coSigned),
                  Error::None);
        EXPECT_TRUE(opensslVerifies(coSigned, {first.certificate, second.certificate}, attached));
        // Two SignerInfos after one co-signing, each printed with its own signatureAlgorithm line.
        EXPECT_EQ(occurrences(printed(coSigned), "signatureAlgorithm:"), 2u);

        // Co-signing the already co-signed one; all three certificates must then be trusted for
        // OpenSSL to accept it.
        ASSERT_EQ(coSignCms(coSigned, third.certificate, CmsDocument::content(documentBytes()), {},
                            dertest::signerFor(third.key), thrice),
                  Error::None);
        EXPECT_TRUE(opensslVerifies(
            thrice, {first.certificate, second.certificate, third.certificate}, attached));

        // A second signer that does not hold fails the whole for OpenSSL.
        ASSERT_EQ(coSignCms(cms, second.certificate, CmsDocument::content(documentBytes()), {},
                            dertest::signerFor(dertest::makeKey(KeyAlgorithm::Gost2001)), coSigned),
                  Error::None);
        // The first signer is still sound, yet OpenSSL refuses the whole SignedData because one
        // SignerInfo fails.
        EXPECT_FALSE(opensslVerifies(coSigned, {first.certificate, second.certificate}, attached));
    }
}

// For each algorithm OpenSSL makes its own key and certificate through the GOST engine and signs
// in five ways, each of which our verifier must accept and then refuse once changed.
TEST_F(CmsOpenSsl, OpenSslsOwnVerifyWithOursUnlessChanged) {
    for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(a.engineName);
        // subjectKeyIdentifier=hash gives the certificate the key identifier that the -keyid kind
        // uses to name its signer.
        openssl(std::string("req -x509 -new -newkey ") + a.engineName +
                " -pkeyopt paramset:" + a.engineParamSet + " -nodes -keyout " + path("key.pem") +
                " -subj '/CN=OpenSSL signer' -addext subjectKeyIdentifier=hash -days 30 -out " +
                path("cert.pem"));
        writeFile("document.txt", kDocument);
        // attached says whether the content travels inside; signingCertificate says whether a
        // signing-certificate attribute is expected, which only -cades adds.
        const struct {
            const char* name;
            const char* options;
            bool attached;
            bool signingCertificate;
        } kinds[] = {
            {"detached", "", false, false},
            {"attached", " -nodetach", true, false},
            {"CAdES", " -cades", false, true},
            {"by key identifier", " -keyid", false, false},
            {"without attributes", " -noattr", false, false},
        };
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.name);
            // Each kind writes over cms.der with the same key and document.
            openssl("cms -sign -binary -in " + path("document.txt") + " -signer " +
                    path("cert.pem") + " -inkey " + path("key.pem") + kind.options +
                    " -outform DER -out " + path("cms.der"));
            const Bytes cms = readFile("cms.der");
            const Bytes document = documentBytes();
            // An empty CmsDocument makes verifyCms check the copy carried inside.
            const CmsDocument given =
                kind.attached ? CmsDocument{} : CmsDocument::content(document);
            CmsReport report;
            ASSERT_EQ(verifyCms(cms, given, report), Error::None);
            ASSERT_EQ(report.signers.size(), 1u);
            const CmsSignerReport s = report.signers[0];
            EXPECT_TRUE(sound(s)) << errorName(s.error);
            EXPECT_EQ(nameToText(s.certificate.subject), "CN=OpenSSL signer");
            EXPECT_EQ(s.hasSigningCertificate, kind.signingCertificate);
            EXPECT_EQ(s.signingCertificateMatches, kind.signingCertificate);
            // -noattr leaves out every signed attribute, so no signing time is reported; the other
            // kinds carry one.
            EXPECT_EQ(s.signingTime.empty(), std::string(kind.options) == " -noattr");

            // Another document.
            Bytes otherDocument = document;
            // Flipping the last byte of the document, its newline, changes its digest, and only
            // digestMatches is asserted.
            otherDocument.back() ^= 0x01;
            ASSERT_EQ(verifyCms(cms, CmsDocument::content(otherDocument), report), Error::None);
            EXPECT_FALSE(report.signers.at(0).digestMatches);
            // The signature's last byte.
            Bytes changed = cms;
            // The test takes the signature value to be the last thing in the encoding, so this
            // flip lands in it.
            changed.back() ^= 0x01;
            ASSERT_EQ(verifyCms(changed, given, report), Error::None);
            EXPECT_FALSE(report.signers.at(0).signatureValid);
            // A signed attribute: the signing time's last digit (still a time).
            if (s.signingTime.empty())
                continue;
            // The time is found by its attribute identifier followed by the SET and UTCTime
            // headers, so the match falls inside the signed attributes.
            changed = cms;
            // signingTime's identifier, a SET of one UTCTime
            const Bytes signingTime = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                       0x01, 0x09, 0x05, 0x31, 0x0F, 0x17, 0x0D};
            const auto time =
                std::search(changed.begin(), changed.end(), signingTime.begin(), signingTime.end());
            ASSERT_NE(time, changed.end());
            // Offset 11 of the 13-character YYMMDDHHMMSSZ text is the seconds' last digit;
            // flipping its low bit keeps it a digit ('9' becomes '8', '0' becomes '1').
            time[signingTime.size() + 11] ^= 0x01;
            ASSERT_EQ(verifyCms(changed, given, report), Error::None);
            // The document is untouched, so its digest still matches; the signed attributes
            // changed, so the signature fails and a different time is reported.
            EXPECT_TRUE(report.signers.at(0).digestMatches);
            EXPECT_FALSE(report.signers.at(0).signatureValid);
            EXPECT_NE(report.signers.at(0).signingTime, s.signingTime);
        }

        // Without the signer's certificate there is nothing to check against.
        openssl("cms -sign -binary -nocerts -in " + path("document.txt") + " -signer " +
                path("cert.pem") + " -inkey " + path("key.pem") + " -outform DER -out " +
                path("cms.der"));
        // -nocerts leaves the signer's certificate out; the call still succeeds, and the lack is
        // reported on the signer.
        CmsReport report;
        ASSERT_EQ(verifyCms(readFile("cms.der"), CmsDocument::content(documentBytes()), report),
                  Error::None);
        EXPECT_EQ(report.signers.at(0).error, Error::SignerNotFound);
        EXPECT_FALSE(report.signers.at(0).signatureValid);
    }
}

// OpenSSL signs CAdES with a 256-bit key and ours co-signs with a 512-bit one; OpenSSL and
// verifyCms each accept both signers.
TEST_F(CmsOpenSsl, OpenSslsOwnCoSignedByOursVerifiesWithBoth) {
    openssl("req -x509 -new -newkey gost2012_256 -pkeyopt paramset:TCA -nodes -keyout " +
            path("key.pem") + " -subj '/CN=OpenSSL signer' -days 30 -outform DER -out " +
            path("cert.der"));
    writeFile("document.txt", kDocument);
    openssl("cms -sign -binary -cades -in " + path("document.txt") + " -signer " +
            path("cert.der") + " -inkey " + path("key.pem") + " -outform DER -out " +
            path("cms.der"));
    const Bytes theirs = readFile("cms.der"), theirCertificate = readFile("cert.der");
    const Signer ours = makeSigner(KeyAlgorithm::Gost2012_512, 9);
    Bytes coSigned;
    ASSERT_EQ(coSignCms(theirs, ours.certificate, CmsDocument::content(documentBytes()), {},
                        dertest::signerFor(ours.key), coSigned),
              Error::None);
    // Both certificates are trusted; OpenSSL's own certificate comes as DER and is PEM-wrapped
    // inside opensslVerifies.
    EXPECT_TRUE(opensslVerifies(coSigned, {theirCertificate, ours.certificate}, false));
    CmsReport report;
    ASSERT_EQ(verifyCms(coSigned, CmsDocument::content(documentBytes()), report), Error::None);
    ASSERT_EQ(report.signers.size(), 2u);
    // Our signer carries a signing-certificate attribute and so does the -cades one, so
    // signingCertificateMatches must hold for both.
    for (const CmsSignerReport& s : report.signers)
        EXPECT_TRUE(sound(s) && s.signingCertificateMatches) << errorName(s.error);
}

// Signing times before 2050 are encoded as UTCTime and from 2050 on as GeneralizedTime; the two
// cases sit one second either side of that boundary, as the printed strings show.
TEST_F(CmsOpenSsl, SigningTimesEitherSideOf2050ReadAsOpenSslPrintsThem) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    const struct {
        std::int64_t seconds;
        const char* printed;
    } cases[] = {
        {2524607999, "UTCTIME:Dec 31 23:59:59 2049 GMT"},
        {2524608000, "GENERALIZEDTIME:Jan  1 00:00:00 2050 GMT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        CmsSignerOptions options;
        options.signingTime = c.seconds;
        Bytes cms;
        ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(documentBytes()), false, options,
                          dertest::signerFor(signer.key), cms),
                  Error::None);
        EXPECT_TRUE(opensslVerifies(cms, {signer.certificate}, false));
        const std::string text = printed(cms);
        EXPECT_NE(text.find(c.printed), std::string::npos) << text;
    }
}

// Every parameter set listed for the three engine algorithms: OpenSSL signs, ours verifies, and
// then a flipped last byte must break the signature.
TEST_F(CmsOpenSsl, OpenSslSignaturesOnEveryCurveVerifyWithOurs) {
    const struct {
        const char* engineName;
        const char* paramSet;
    } curves[] = {
        {"gost2001", "A"},      {"gost2001", "B"},     {"gost2001", "C"},
        {"gost2001", "XA"},     {"gost2001", "XB"},    {"gost2012_256", "TCA"},
        {"gost2012_256", "A"},  {"gost2012_256", "B"}, {"gost2012_256", "C"},
        {"gost2012_256", "XA"}, {"gost2012_512", "A"}, {"gost2012_512", "B"},
        {"gost2012_512", "C"},
    };
    writeFile("document.txt", kDocument);
    for (const auto& curve : curves) {
        SCOPED_TRACE(std::string(curve.engineName) + " " + curve.paramSet);
        openssl(std::string("req -x509 -new -newkey ") + curve.engineName +
                " -pkeyopt paramset:" + curve.paramSet + " -nodes -keyout " + path("key.pem") +
                " -subj '/CN=OpenSSL signer' -days 30 -out " + path("cert.pem"));
        openssl("cms -sign -binary -in " + path("document.txt") + " -signer " + path("cert.pem") +
                " -inkey " + path("key.pem") + " -outform DER -out " + path("cms.der"));
        Bytes cms = readFile("cms.der");
        CmsReport report;
        ASSERT_EQ(verifyCms(cms, CmsDocument::content(documentBytes()), report), Error::None);
        EXPECT_TRUE(sound(report.signers.at(0))) << errorName(report.signers.at(0).error);
        // The DER is changed in place; the same document is passed again, so only signatureValid
        // is expected to change.
        cms.back() ^= 0x01;
        ASSERT_EQ(verifyCms(cms, CmsDocument::content(documentBytes()), report), Error::None);
        EXPECT_FALSE(report.signers.at(0).signatureValid);
    }
}
