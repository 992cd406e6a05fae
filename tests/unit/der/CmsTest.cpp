// CMS SignedData made, co-signed and checked with the software keys: what each signer's report
// says, what a changed byte does to it, and the inputs refused.
#include "CmsAlgorithms.h"
#include "CmsSign.h"
#include "CmsVerify.h"
#include "ErrorPrinting.h"
#include "OidTable.h"
#include "SelfSignedCertificate.h"
#include "SignedData.h"
#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace der;

namespace {

// The three key algorithms that most tests loop over.
const KeyAlgorithm kKeyAlgorithms[] = {KeyAlgorithm::Gost2001, KeyAlgorithm::Gost2012_256,
                                       KeyAlgorithm::Gost2012_512};

// Short name used in trace messages and in the certificate's CN, which the first test checks as
// "CN=Signer <name>,C=RU".
const char* nameOf(KeyAlgorithm algorithm) {
    switch (algorithm) {
    case KeyAlgorithm::Gost2001:
        return "2001";
    case KeyAlgorithm::Gost2012_256:
        return "2012-256";
    case KeyAlgorithm::Gost2012_512:
        return "2012-512";
    }
    // Reached only for a value outside the three cases.
    return "?";
}

// 2026-12-11T10:20:30Z
constexpr std::int64_t kSigningTime = 1796984430;
// The same instant as kSigningTime in the text form that a signer report's signingTime holds.
const char* const kSigningTimeIso = "2026-12-11T10:20:30Z";

struct Signer {
    dertest::SoftwareKey key;
    Bytes certificate;
};

// The CN carries the algorithm name; the ",C=RU" that the tests expect after it is added by
// selfSignedCertificate.
Signer makeSigner(KeyAlgorithm algorithm, std::uint64_t serial) {
    Signer signer{dertest::makeKey(algorithm), {}};
    signer.certificate = dertest::selfSignedCertificate(
        signer.key, std::string("Signer ") + nameOf(algorithm), serial);
    return signer;
}

// Options carrying only a fixed signing time, so the UTCTime text "261211102030Z" can be searched
// for in the output.
CmsSignerOptions at(std::int64_t seconds) {
    CmsSignerOptions options;
    options.signingTime = seconds;
    return options;
}

// Plain ASCII, so its bytes can be found verbatim inside an attached SignedData.
const Bytes kDocument = {'P', 'a', 'y', ' ', '1', '0', '0', ' ', 'R', 'U', 'B', '\n'};

// The call itself must succeed; a failed digest or signature shows up in the per-signer report,
// not in the returned error.
CmsReport verified(const Bytes& cms, const CmsDocument& document) {
    CmsReport report;
    EXPECT_EQ(verifyCms(cms, document, report), Error::None);
    return report;
}

// A signer whose every check holds.
void expectSound(const CmsSignerReport& signer) {
    // Our signatures carry a signing-certificate attribute, so a sound one of ours must report it
    // present and matching.
    EXPECT_EQ(signer.error, Error::None);
    EXPECT_TRUE(signer.digestMatches);
    EXPECT_TRUE(signer.signatureValid);
    EXPECT_TRUE(signer.hasSigningCertificate);
    EXPECT_TRUE(signer.signingCertificateMatches);
}

} // namespace

// Each algorithm, detached and attached, checked field by field in the report.
TEST(Cms, SignedDocumentsVerifyWithTheirSignersFields) {
    for (const KeyAlgorithm algorithm : kKeyAlgorithms)
        for (const bool attached : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(algorithm)) + (attached ? " attached" : " detached"));
            const Signer signer = makeSigner(algorithm, 0x1234);
            Bytes cms;
            ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), attached,
                              at(kSigningTime), dertest::signerFor(signer.key), cms),
                      Error::None);

            // Attached, the document inside is what is checked.
            const CmsReport report =
                verified(cms, attached ? CmsDocument{} : CmsDocument::content(kDocument));
            // report.attached reflects the encoding, whatever document was passed in.
            EXPECT_EQ(report.attached, attached);
            EXPECT_EQ(report.contentType, oid::kData);
            ASSERT_EQ(report.signers.size(), 1u);
            const CmsSignerReport& s = report.signers[0];
            expectSound(s);
            EXPECT_EQ(s.certificateDer, signer.certificate);
            EXPECT_EQ(nameToText(s.certificate.subject),
                      std::string("CN=Signer ") + nameOf(algorithm) + ",C=RU");
            // Serial 0x1234 is reported as the hex text "1234".
            EXPECT_EQ(s.certificate.serialHex, "1234");
            EXPECT_EQ(s.signingTime, kSigningTimeIso);
            // The digest and signature algorithm identifiers follow from the key algorithm.
            EXPECT_EQ(s.digestAlgorithm, digestAlgorithmOid(algorithm));
            EXPECT_EQ(s.signatureAlgorithm, keyAlgorithmOid(algorithm));

            // The document's digest stands for it.
            const Bytes digest = dertest::digestOf(algorithm, kDocument);
            // Giving the document's digest in place of the document verifies just the same, even
            // for an attached SignedData.
            expectSound(verified(cms, CmsDocument::digest(digest)).signers.at(0));
        }
}

// The reverse of the last check: signed from a digest, verified against the full document.
TEST(Cms, ADigestSignsAsTheDocumentWould) {
    for (const KeyAlgorithm algorithm : kKeyAlgorithms) {
        SCOPED_TRACE(nameOf(algorithm));
        const Signer signer = makeSigner(algorithm, 7);
        Bytes cms;
        ASSERT_EQ(signCms(signer.certificate,
                          CmsDocument::digest(dertest::digestOf(algorithm, kDocument)), false,
                          at(kSigningTime), dertest::signerFor(signer.key), cms),
                  Error::None);
        expectSound(verified(cms, CmsDocument::content(kDocument)).signers.at(0));
    }
}

// The extra list names the issuer twice and repeats the signer's own certificate, yet each is
// carried once, giving two in all.
TEST(Cms, FurtherCertificatesAreCarriedOnce) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    const Signer issuer = makeSigner(KeyAlgorithm::Gost2012_512, 2);
    CmsSignerOptions options = at(kSigningTime);
    options.certificates = {issuer.certificate, signer.certificate, issuer.certificate};
    Bytes cms;
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), false, options,
                      dertest::signerFor(signer.key), cms),
              Error::None);
    // splitSignedData exposes the raw certificate encodings; their order is not fixed, so both
    // lists are sorted before comparing.
    SignedDataParts parts;
    ASSERT_EQ(splitSignedData(cms.data(), cms.size(), parts), Error::None);
    std::vector<Bytes> carried;
    for (const Reader& c : parts.certificates)
        carried.push_back(c.bytes());
    std::sort(carried.begin(), carried.end());
    std::vector<Bytes> expected = {signer.certificate, issuer.certificate};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(carried, expected);
    expectSound(verified(cms, CmsDocument::content(kDocument)).signers.at(0));
}

// Each case gets exactly one thing wrong and expects the matching error, with nothing written to
// cms.
TEST(Cms, SigningRefusesWhatItCannotSign) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    const Bytes digest = dertest::digestOf(KeyAlgorithm::Gost2012_256, kDocument);
    // One byte short of the 32-byte digest that a GOST 2012-256 key takes.
    const Bytes shortDigest(digest.begin(), digest.end() - 1);
    const CmsSigner good = dertest::signerFor(signer.key);
    const CmsSigner failing = [](const Bytes&, Bytes&, Bytes&) { return false; };
    // Returns success but with halves of 31 bytes, where the 256-bit key needs 32 each; signCms
    // must still refuse.
    const CmsSigner shortHalves = [](const Bytes&, Bytes& r, Bytes& s) {
        r.assign(31, 1);
        s.assign(31, 1);
        return true;
    };
    CmsSignerOptions badExtra = at(kSigningTime);
    // A further certificate cut short, which must be refused even though the signer's own
    // certificate is whole.
    badExtra.certificates = {Bytes{0x30, 0x03, 0x02, 0x01}};
    const struct {
        const char* name;
        Bytes certificate;
        CmsDocument document;
        bool attached;
        CmsSignerOptions options;
        CmsSigner sign;
        Error expected;
    } cases[] = {
        {"no document",
         signer.certificate,
         {},
         false,
         at(kSigningTime),
         good,
         Error::MissingContent},
        {"a digest one byte short", signer.certificate, CmsDocument::digest(shortDigest), false,
         at(kSigningTime), good, Error::BadDigestSize},
        {"a digest to attach", signer.certificate, CmsDocument::digest(digest), true,
         at(kSigningTime), good, Error::DigestNotAttachable},
        {"a certificate of an EC key", certificateV3().der, CmsDocument::content(kDocument), false,
         at(kSigningTime), good, Error::UnknownAlgorithm},
        {"a certificate cut short", Bytes(signer.certificate.begin(), signer.certificate.end() - 1),
         CmsDocument::content(kDocument), false, at(kSigningTime), good, Error::Truncated},
        {"a further certificate cut short", signer.certificate, CmsDocument::content(kDocument),
         false, badExtra, good, Error::Truncated},
        {"a signing time in the year 10000", signer.certificate, CmsDocument::content(kDocument),
         false, at(253402300800), good, Error::BadTime},
        {"a failing signer", signer.certificate, CmsDocument::content(kDocument), false,
         at(kSigningTime), failing, Error::SigningFailed},
        {"halves of the wrong size", signer.certificate, CmsDocument::content(kDocument), false,
         at(kSigningTime), shortHalves, Error::SigningFailed},
        {"no signer", signer.certificate, CmsDocument::content(kDocument), false, at(kSigningTime),
         nullptr, Error::SigningFailed},
    };
    // Each case goes through the same call, so a failure points to its name through SCOPED_TRACE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes cms;
        EXPECT_EQ(signCms(c.certificate, c.document, c.attached, c.options, c.sign, cms),
                  c.expected);
    }
}

// Each change must fail only the check it belongs to: the document fails the digest, while a
// signed attribute or the signature fails the signature.
TEST(Cms, AChangedByteFailsTheCheckItBelongsTo) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "detached");
        Bytes cms;
        ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), attached,
                          at(kSigningTime), dertest::signerFor(signer.key), cms),
                  Error::None);
        // kSigningTime as UTCTime; index 11 is the seconds' last digit, so the flip turns "30"
        // into "31" seconds.
        const std::string time = "261211102030Z";
        const auto timeAt = std::search(cms.begin(), cms.end(), time.begin(), time.end());
        ASSERT_NE(timeAt, cms.end());
        // Found only when attached; detached, this stays at end and is used only under the
        // attached branch.
        const auto documentAt =
            std::search(cms.begin(), cms.end(), kDocument.begin(), kDocument.end());
        const struct {
            const char* name;
            // For the document case, at equals cms.size(), so no byte of the SignedData is
            // changed.
            std::size_t at; // the byte changed in the SignedData; none when beyond it
            bool changeDocument;
            bool digestMatches;
            bool signatureValid;
        } cases[] = {
            {"the document", cms.size(), true, false, true},
            {"the signing time", std::size_t(timeAt - cms.begin()) + 11, false, true, false},
            {"the signature's last byte", cms.size() - 1, false, true, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes changed = cms, document = kDocument;
            if (c.at < changed.size())
                changed[c.at] ^= 0x01;
            // The document's first byte, 'P', is flipped in the copy passed in and, when attached,
            // in the copy carried inside.
            if (c.changeDocument) {
                document[0] ^= 0x01;
                if (attached) // the copy inside is the document checked
                    changed[std::size_t(documentAt - cms.begin())] ^= 0x01;
            }
            const CmsReport report =
                verified(changed, attached ? CmsDocument{} : CmsDocument::content(document));
            ASSERT_EQ(report.signers.size(), 1u);
            // A broken digest or signature leaves error at None; only the two flags report it.
            EXPECT_EQ(report.signers[0].error, Error::None);
            EXPECT_EQ(report.signers[0].digestMatches, c.digestMatches);
            EXPECT_EQ(report.signers[0].signatureValid, c.signatureValid);
        }
    }
}

// signCms does not check the key against the certificate, so the digest holds and only the
// signature fails.
TEST(Cms, ASignatureByAnotherKeyDoesNotHold) {
    for (const KeyAlgorithm algorithm : kKeyAlgorithms) {
        SCOPED_TRACE(nameOf(algorithm));
        const Signer signer = makeSigner(algorithm, 1);
        const dertest::SoftwareKey other = dertest::makeKey(algorithm);
        Bytes cms;
        ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), false,
                          at(kSigningTime), dertest::signerFor(other), cms),
                  Error::None);
        const CmsSignerReport s = verified(cms, CmsDocument::content(kDocument)).signers.at(0);
        EXPECT_EQ(s.error, Error::None);
        EXPECT_TRUE(s.digestMatches);
        EXPECT_FALSE(s.signatureValid);
    }
}

// A missing document fails the whole call; a digest of the wrong size fails only the signer, since
// a 2012-256 digest has 32 bytes where the 512-bit key needs 64.
TEST(Cms, VerifyingNeedsTheDocumentOfADetachedSignatureAndADigestOfItsSize) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_512, 1);
    Bytes cms;
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), false, at(kSigningTime),
                      dertest::signerFor(signer.key), cms),
              Error::None);
    CmsReport report;
    EXPECT_EQ(verifyCms(cms, {}, report), Error::MissingContent);
    const Bytes digest256 = dertest::digestOf(KeyAlgorithm::Gost2012_256, kDocument);
    EXPECT_EQ(verified(cms, CmsDocument::digest(digest256)).signers.at(0).error,
              Error::BadDigestSize);
}

// The first signer is fixed at 2012-256, and the co-signer goes through every algorithm.
TEST(Cms, CoSigningAddsASignerAndKeepsTheOthers) {
    const Signer first = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    for (const KeyAlgorithm algorithm : kKeyAlgorithms)
        for (const bool attached : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(algorithm)) + (attached ? " attached" : " detached"));
            const Signer second = makeSigner(algorithm, 2);
            Bytes cms, coSigned;
            ASSERT_EQ(signCms(first.certificate, CmsDocument::content(kDocument), attached,
                              at(kSigningTime), dertest::signerFor(first.key), cms),
                      Error::None);
            // Attached, the document need not be given again.
            ASSERT_EQ(coSignCms(cms, second.certificate,
                                attached ? CmsDocument{} : CmsDocument::content(kDocument),
                                at(kSigningTime + 60), dertest::signerFor(second.key), coSigned),
                      Error::None);

            // Compares the raw parts before and after co-signing; the original SignerInfo must be
            // kept byte for byte, in either position.
            SignedDataParts before, after;
            ASSERT_EQ(splitSignedData(cms.data(), cms.size(), before), Error::None);
            ASSERT_EQ(splitSignedData(coSigned.data(), coSigned.size(), after), Error::None);
            ASSERT_EQ(after.signers.size(), 2u);
            const Bytes firstInfo = before.signers[0].whole.bytes();
            EXPECT_TRUE(after.signers[0].whole.bytes() == firstInfo ||
                        after.signers[1].whole.bytes() == firstInfo);
            // Co-signing leaves the encapsulated content as it was, attached or not.
            EXPECT_EQ(after.encapsulatedContentInfo.bytes(),
                      before.encapsulatedContentInfo.bytes());
            EXPECT_EQ(after.certificates.size(), 2u);
            // A co-signer on the same algorithm as the first adds no digest algorithm; any other
            // algorithm adds a second.
            const std::size_t algorithms = algorithm == KeyAlgorithm::Gost2012_256 ? 1 : 2;
            EXPECT_EQ(after.digestAlgorithmOids.size(), algorithms);

            const CmsReport report =
                verified(coSigned, attached ? CmsDocument{} : CmsDocument::content(kDocument));
            ASSERT_EQ(report.signers.size(), 2u);
            for (const CmsSignerReport& s : report.signers)
                expectSound(s);

            // The same signer again adds a signer but no certificate.
            Bytes again;
            // The certificate is already carried, so only a third SignerInfo is added.
            ASSERT_EQ(coSignCms(coSigned, second.certificate, CmsDocument::content(kDocument),
                                at(kSigningTime), dertest::signerFor(second.key), again),
                      Error::None);
            ASSERT_EQ(splitSignedData(again.data(), again.size(), after), Error::None);
            EXPECT_EQ(after.signers.size(), 3u);
            EXPECT_EQ(after.certificates.size(), 2u);
        }
}

// The same bad inputs go to coSignCms, and the structural ones go to verifyCms as well.
TEST(Cms, CoSigningRefusesWhatItCannotCoSign) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    Bytes detached, attached;
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), false, at(kSigningTime),
                      dertest::signerFor(signer.key), detached),
              Error::None);
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), true, at(kSigningTime),
                      dertest::signerFor(signer.key), attached),
              Error::None);
    // Five bytes that differ from the document sealed in the attached SignedData.
    const Bytes other = {'o', 't', 'h', 'e', 'r'};
    // A ContentInfo of plain data: { id-data, [0] OCTET STRING "x" }.
    const Bytes data = {0x30, 0x12, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                        0x01, 0x07, 0x01, 0xA0, 0x05, 0x04, 0x03, 'x',  'y',  'z'};
    const struct {
        const char* name;
        Bytes signedData;
        CmsDocument document;
        Error expected;
    } cases[] = {
        {"a detached one without its document", detached, {}, Error::MissingContent},
        {"an attached one with another document", attached, CmsDocument::content(other),
         Error::ContentMismatch},
        {"a ContentInfo of data", data, CmsDocument::content(other), Error::NotSignedData},
        {"a certificate", signer.certificate, CmsDocument::content(other), Error::UnexpectedTag},
        {"a SignedData cut short", Bytes(detached.begin(), detached.end() - 1),
         CmsDocument::content(kDocument), Error::Truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(coSignCms(c.signedData, signer.certificate, c.document, at(kSigningTime),
                            dertest::signerFor(signer.key), out),
                  c.expected);
        // Verifying refuses the same structures.
        CmsReport report;
        // Only the structural errors are checked on verifyCms; the two about the document passed
        // in are co-signing's own.
        if (c.expected != Error::MissingContent && c.expected != Error::ContentMismatch) {
            EXPECT_EQ(verifyCms(c.signedData, c.document, report), c.expected);
        }
    }
}

// One signed attribute is broken per case, and each must give BadAttributes.
TEST(Cms, SignedAttributesOutOfTheirRulesAreReported) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    Bytes cms;
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), true, at(kSigningTime),
                      dertest::signerFor(signer.key), cms),
              Error::None);
    // The identifiers of the attribute types (1.2.840.113549.1.9.n) and of id-data inside the
    // contentType attribute's SET, whose last octet each case changes.
    const Bytes pkcs9 = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09};
    // The SET holding contentType's value; the octet after it is the last of id-data, 0x01, which
    // the fourth case changes.
    const Bytes dataValue = {0x31, 0x0B, 0x06, 0x09, 0x2A, 0x86,
                             0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
    const struct {
        const char* name;
        Bytes pattern;
        std::uint8_t from, to;
    } cases[] = {
        {"no messageDigest", pkcs9, 0x04, 0x06},
        {"no contentType", pkcs9, 0x03, 0x06},
        {"signingTime twice", pkcs9, 0x04, 0x05},
        {"a contentType other than the content's", dataValue, 0x01, 0x02},
    };
    // Worked example: "no messageDigest" turns the first identifier followed by 0x04 into 0x06, so
    // no messageDigest attribute remains; "signingTime twice" turns messageDigest into a second
    // signingTime.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes changed = cms;
        auto at = changed.begin();
        // Looks for the first match whose next octet equals from; if none is found, the ASSERT
        // ends the test.
        for (;; ++at) {
            at = std::search(at, changed.end(), c.pattern.begin(), c.pattern.end());
            ASSERT_NE(at, changed.end());
            if (at[std::ptrdiff_t(c.pattern.size())] == c.from)
                break;
        }
        at[std::ptrdiff_t(c.pattern.size())] = c.to;
        // Attached, so an empty CmsDocument makes the copy inside the document checked.
        const CmsSignerReport s = verified(changed, {}).signers.at(0);
        EXPECT_EQ(s.error, Error::BadAttributes);
        // With the attributes refused, neither the digest nor the signature is reported as
        // holding.
        EXPECT_FALSE(s.digestMatches || s.signatureValid);
    }
}

// The impostor has the same name, serial and size, so its certificate can be written over the real
// one in place without changing any lengths.
TEST(Cms, ACertificateSwappedForAnotherOfTheSameNameIsCaught) {
    // Same issuer, serial number and size; another key.
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    const Signer impostor = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    ASSERT_EQ(signer.certificate.size(), impostor.certificate.size());
    Bytes cms;
    ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(kDocument), false, at(kSigningTime),
                      dertest::signerFor(signer.key), cms),
              Error::None);
    const auto at =
        std::search(cms.begin(), cms.end(), signer.certificate.begin(), signer.certificate.end());
    ASSERT_NE(at, cms.end());
    // Overwrites the signer's certificate inside the SignedData with the impostor's.
    std::copy(impostor.certificate.begin(), impostor.certificate.end(), at);
    const CmsSignerReport s = verified(cms, CmsDocument::content(kDocument)).signers.at(0);
    EXPECT_EQ(s.error, Error::None);
    EXPECT_EQ(s.certificateDer, impostor.certificate);
    EXPECT_TRUE(s.hasSigningCertificate);
    // The signing-certificate attribute no longer matches the carried certificate, and the
    // signature fails under the impostor's key.
    EXPECT_FALSE(s.signingCertificateMatches);
    EXPECT_FALSE(s.signatureValid);
}

// A zero-length document, detached and attached, must sign and verify like any other.
TEST(Cms, AnEmptyDocumentIsSignedLikeAnyOther) {
    const Signer signer = makeSigner(KeyAlgorithm::Gost2012_256, 1);
    for (const bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "detached");
        const Bytes empty;
        Bytes cms;
        ASSERT_EQ(signCms(signer.certificate, CmsDocument::content(empty), attached,
                          at(kSigningTime), dertest::signerFor(signer.key), cms),
                  Error::None);
        const CmsReport report =
            verified(cms, attached ? CmsDocument{} : CmsDocument::content(empty));
        EXPECT_EQ(report.attached, attached);
        expectSound(report.signers.at(0));
        // Checked against the non-empty document, the digest taken over nothing no longer matches.
        EXPECT_FALSE(verified(cms, CmsDocument::content(kDocument)).signers.at(0).digestMatches);
    }
}
