// Enrollment through the scripting object against the software token: keys by algorithm,
// certificates stored beside the key they certify and listed with their fields, requests the
// token signs; and the input refused before anything is asked or written.
#include "ApiFixture.h"
#include "Certificate.h"
#include "Encodings.h"
#include "IssuedCertificate.h"
#include "Pem.h"
#include "Reader.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

// Parses a distinguished name from its text form; a parse failure becomes a test failure that
// names the text, and the name is returned either way.
der::Name nameOf(const std::string& text) {
    der::Name name;
    EXPECT_EQ(der::nameFromText(text, name), der::Error::None) << text;
    return name;
}

// The token's public key (page order: each coordinate most significant byte first) as a
// certificate carries it.
der::GostPublicKey certifiedKey(const std::string& pageKey, der::KeyAlgorithm algorithm,
                                const std::string& parameterSet) {
    // The page's hex becomes bytes, 128 hex characters giving 64, and reverseHalves then reorders
    // each half in place into the order the certificate carries.
    Bytes value = hexToBytes(pageKey);
    reverseHalves(value);
    return {algorithm, parameterSet, value};
}

std::string base64(const Bytes& der) {
    return der::toBase64(der);
}

// SetUp creates the plug-in before every test, so each test's calls go to a new scripting object.
class EnrollmentTest : public ApiFixture {
protected:
    void SetUp() override { createPlugin(); }

    FB::VariantList certificates() {
        return call("kvxListCertificates").convert_to<FB::VariantList>();
    }
    // An absent member and a null one both read as "(none)", so a certificate stored without a
    // container is told apart from one with a wrong container name.
    static std::string field(const FB::variant& object, const std::string& name) {
        const FB::VariantMap map = object.convert_to<FB::VariantMap>();
        const auto found = map.find(name);
        return found == map.end() || found->second.is_null()
                   ? "(none)"
                   : found->second.convert_to<std::string>();
    }
    // A certificate for the container's new key of the algorithm.
    Bytes certificateForNewKey(const std::string& name) {
        // The key text from generation goes straight into the certificate, so it carries exactly
        // this container's public key; the listing later reports this identifier back as "TCA".
        const std::string key = text("kvxGenerateKeyPair", {name, "gost2012-256", "TCA"});
        return issuedCertificate(
            certifiedKey(key, der::KeyAlgorithm::Gost2012_256, "1.2.643.7.1.2.1.1.1"),
            nameOf("CN=Ivanov,INN=770123456789,O=Roga i kopyta,C=RU"), nameOf("CN=Test CA"),
            der::kDigitalSignature | der::kNonRepudiation);
    }
};

// hexSize is the public key's hex length: 128 characters (64 bytes) for the gost2001 and
// gost2012-256 cases, 256 for gost2012-512.
TEST_F(EnrollmentTest, GeneratesKeysOfEachAlgorithmAndSet) {
    const struct {
        const char* algorithm;
        const char* set;
        std::size_t hexSize;
    } cases[] = {
        {"gost2001", "", 128},
        {"gost2001", "XA", 128},
        {"gost2012-256", "", 128},
        {"gost2012-256", "TCD", 128},
        {"gost2012-256", "1.2.643.7.1.2.1.1.2", 128},
        {"gost2012-512", "", 256},
        {"gost2012-512", "C", 256},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each container is named after its case's index, so no two generations share a name.
        const std::string name = "key " + std::to_string(n++);
        const std::string key = text("kvxGenerateKeyPair", {name, c.algorithm, c.set});
        EXPECT_EQ(key.size(), c.hexSize) << c.algorithm << " " << c.set;
        // The key read back by name must equal the one generation returned, which ties the key to
        // the named container.
        EXPECT_EQ(text("kvwGetPublicKey", {name}), key) << c.algorithm << " " << c.set;
    }
    // At least one generation sent the PIN-entry program the input line "stdin 2".
    EXPECT_THAT(recorded("stdin"), Contains("stdin 2"));
    expectIdle();
}

TEST_F(EnrollmentTest, UnknownAlgorithmOrSetAsksNothingAndCreatesNothing) {
    // Refused pairs: an unknown name, a known one in the wrong case, "TCA" (taken for gost2012-256
    // elsewhere) with other algorithms, an identifier not among the sets, and empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"gost2015", ""},    {"GOST2001", ""},          {"gost2012-512", "TCA"},
        {"gost2001", "TCA"}, {"gost2012-256", "1.2.3"}, {"", ""},
    };
    for (const auto& [algorithm, set] : cases)
        EXPECT_EQ(call("kvxGenerateKeyPair", {"k", algorithm, set}).convert_to<int>(), -25)
            << algorithm << " " << set;
    // No container exists and the PIN-entry program got no input, so every refusal came before a
    // login or any write.
    EXPECT_EQ(call("kvwGetNumberOfContainers").convert_to<int>(), 0);
    EXPECT_THAT(recorded("stdin"), IsEmpty());
    expectIdle();
}

TEST_F(EnrollmentTest, CertificateIsBoundToItsKeyAndListedWithItsFields) {
    const Bytes issued = certificateForNewKey("signing key");
    // The import call carries no container name, so the container in its answer was found from the
    // certified key alone.
    const FB::variant stored = call("kvxImportCertificate", {base64(issued)});
    EXPECT_EQ(field(stored, "container"), "signing key");

    const FB::VariantList list = certificates();
    ASSERT_EQ(list.size(), 1u);
    const FB::variant& entry = list[0];
    // The listed id is the one the import answered; later calls take it to fetch or remove the
    // certificate.
    EXPECT_EQ(field(entry, "id"), field(stored, "id"));
    EXPECT_EQ(field(entry, "container"), "signing key");
    EXPECT_EQ(field(entry, "subject"), "CN=Ivanov,INN=770123456789,O=Roga i kopyta,C=RU");
    EXPECT_EQ(field(entry, "issuer"), "CN=Test CA");
    // Serial and validity are the values this test expects issuedCertificate to have written into
    // the certificate.
    EXPECT_EQ(field(entry, "serialNumber"), "0123456789AB");
    EXPECT_EQ(field(entry, "notBefore"), "2026-12-01T00:00:00Z");
    EXPECT_EQ(field(entry, "notAfter"), "2027-12-01T00:00:00Z");
    EXPECT_EQ(field(entry, "keyAlgorithm"), "gost2012-256");
    // The set is listed by its name, "TCA", though the certificate carries it as the identifier
    // passed in certificateForNewKey.
    EXPECT_EQ(field(entry, "parameterSet"), "TCA");
    EXPECT_EQ(field(entry, "certificate"), base64(issued));
    const FB::VariantMap map = entry.convert_to<FB::VariantMap>();
    // Key usage is listed as names: the two bits given to issuedCertificate appear as
    // digitalSignature, then nonRepudiation.
    const FB::VariantList usage = map.at("keyUsage").convert_to<FB::VariantList>();
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_EQ(usage[0].convert_to<std::string>(), "digitalSignature");
    EXPECT_EQ(usage[1].convert_to<std::string>(), "nonRepudiation");
    const FB::VariantList attributes = map.at("subjectAttributes").convert_to<FB::VariantList>();
    // The subject's four attributes are listed in the text's order, so the third is INN, reported
    // with its identifier.
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(field(attributes[2], "type"), "INN");
    EXPECT_EQ(field(attributes[2], "oid"), "1.2.643.3.131.1.1");

    // Fetching by id returns the same base64 the import took.
    EXPECT_EQ(text("kvxGetCertificate", {field(entry, "id")}), base64(issued));
    // The container's certificate, as its existing operations see it.
    EXPECT_TRUE(call("kvwDestroyContainer", {"signing key"}).convert_to<bool>());
    // Destroying the container removed its certificate too: the listing is empty afterwards.
    EXPECT_THAT(certificates(), IsEmpty());
    expectIdle();
}

TEST_F(EnrollmentTest, CertificateOfAKeyElsewhereIsStoredWithoutAContainer) {
    text("kvxGenerateKeyPair", {"mine", "gost2012-256", "TCA"});
    // 128 'A' characters make a 64-byte key that the container "mine" does not hold, so the import
    // finds no container for it.
    const std::string other(128, 'A');
    const Bytes issued = issuedCertificate(
        certifiedKey(other, der::KeyAlgorithm::Gost2012_256, "1.2.643.7.1.2.1.1.1"),
        nameOf("CN=Peer"), nameOf("CN=Test CA"), der::kKeyAgreement);
    EXPECT_EQ(field(call("kvxImportCertificate", {base64(issued)}), "container"), "(none)");
    const FB::VariantList list = certificates();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(field(list[0], "container"), "(none)");
    EXPECT_EQ(field(list[0], "subject"), "CN=Peer");
    // A certificate the existing member stored under the name of a container whose key it
    // does not carry belongs to no container either.
    EXPECT_TRUE(call("kvwImportCertificate", {"mine", bytesToHex(certificateForNewKey("second"))})
                    .convert_to<bool>());
    // Both the peer's certificate and the one stored under "mine" (whose key belongs to "second")
    // carry keys other than mine's, so every entry reads "(none)".
    for (const FB::variant& entry : certificates())
        EXPECT_EQ(field(entry, "container"), "(none)") << field(entry, "subject");
}

TEST_F(EnrollmentTest, DuplicatesAreRefusedAndRemovalFindsTheCertificate) {
    const Bytes issued = certificateForNewKey("k");
    const std::string id = field(call("kvxImportCertificate", {base64(issued)}), "id");
    // The same certificate as PEM is refused as a duplicate too, so the comparison does not depend
    // on the text form.
    EXPECT_EQ(call("kvxImportCertificate", {der::toPem(issued, "CERTIFICATE")}).convert_to<int>(),
              -21);
    // A second certificate for the same container.
    Bytes renewed = issued;
    // The last DER byte lies in the signature value, so flipping a bit gives a different
    // certificate with the same key; it is refused with the same -21.
    renewed[renewed.size() - 1] ^= 1;
    EXPECT_EQ(call("kvxImportCertificate", {base64(renewed)}).convert_to<int>(), -21);
    // Only the first import was stored.
    EXPECT_EQ(certificates().size(), 1u);

    EXPECT_TRUE(call("kvxRemoveCertificate", {id}).convert_to<bool>());
    EXPECT_THAT(certificates(), IsEmpty());
    // After removal, a second removal and a fetch by the old id both answer -20; an empty id
    // answers -11, a code of its own.
    EXPECT_EQ(call("kvxRemoveCertificate", {id}).convert_to<int>(), -20);
    EXPECT_EQ(call("kvxGetCertificate", {id}).convert_to<int>(), -20);
    EXPECT_EQ(call("kvxGetCertificate", {""}).convert_to<int>(), -11);
    // The key stays.
    EXPECT_EQ(text("kvwGetPublicKey", {"k"}).size(), 128u);
    expectIdle();
}

TEST_F(EnrollmentTest, MalformedCertificatesAreRefusedAndNothingIsWritten) {
    const Bytes issued = certificateForNewKey("k");
    const std::string pem = der::toPem(issued, "CERTIFICATE");
    // Each text is refused with -22: not base64, five bytes that are no certificate, the DER cut
    // by one byte, PEM under a request's label, PEM after stray text, and hex, which
    // kvwImportCertificate takes but kvxImportCertificate does not.
    const std::string cases[] = {
        "not base64 at all",
        base64(Bytes{0x30, 0x03, 0x02, 0x01, 0x01}),
        base64(Bytes(issued.begin(), issued.end() - 1)),
        der::toPem(issued, "CERTIFICATE REQUEST"),
        "junk\n" + pem,
        bytesToHex(issued),
    };
    for (const std::string& text : cases)
        EXPECT_EQ(call("kvxImportCertificate", {text}).convert_to<int>(), -22) << text;
    // Empty text answers -11 instead, and no case stored anything.
    EXPECT_EQ(call("kvxImportCertificate", {""}).convert_to<int>(), -11);
    EXPECT_THAT(certificates(), IsEmpty());
    expectIdle();
}

TEST_F(EnrollmentTest, RequestIsSignedByTheContainersKeyWithWhatWasAsked) {
    // A gost2012-512 key, whose signature the check below expects to be 128 bytes.
    text("kvxGenerateKeyPair", {"k", "gost2012-512", "A"});
    // Subject attributes may be given as [type, value] pairs or as {type, value} objects, mixed in
    // one list.
    const FB::VariantList subject{FB::VariantList{"C", "RU"},
                                  FB::VariantMap{{"type", "CN"}, {"value", "Ivanov"}}};
    const FB::VariantMap extensions{
        {"keyUsage", FB::VariantList{"digitalSignature", "keyEncipherment"}},
        {"extendedKeyUsage", FB::VariantList{"clientAuth", "1.2.643.2.2.34.6"}},
        {"subjectSignTool", "Kestrova"}};
    const FB::VariantMap request =
        call("kvxCreateRequest", {"k", subject, extensions}).convert_to<FB::VariantMap>();
    Bytes der;
    // The answer carries the request twice: base64 DER, and the same DER as PEM under the request
    // label.
    ASSERT_TRUE(der::fromBase64(request.at("der").convert_to<std::string>(), der));
    EXPECT_EQ(request.at("pem").convert_to<std::string>(), der::toPem(der, "CERTIFICATE REQUEST"));
    // CertificationRequest: the info, the algorithm, a 128-byte signature.
    der::Reader outer(der), body, info, algorithm;
    ASSERT_EQ(outer.read(der::kSequence, body), der::Error::None);
    ASSERT_EQ(body.read(der::kSequence, info), der::Error::None);
    ASSERT_EQ(body.read(der::kSequence, algorithm), der::Error::None);
    std::string oid;
    ASSERT_EQ(algorithm.readOid(oid), der::Error::None);
    EXPECT_EQ(oid, "1.2.643.7.1.1.3.3");
    Bytes signature;
    unsigned unused = 0;
    ASSERT_EQ(body.readBitString(signature, unused), der::Error::None);
    EXPECT_EQ(signature.size(), 128u);
    std::uint64_t version = 9;
    // The version is read only to step past it to the subject.
    ASSERT_EQ(info.readUnsigned(version), der::Error::None);
    der::Name name;
    ASSERT_EQ(der::readName(info, name), der::Error::None);
    // The text form lists the last attribute first, so C then CN, as given, reads with CN first.
    EXPECT_EQ(der::nameToText(name), "CN=Ivanov,C=RU");
    // The signing took one PIN-entry exchange, whose input began with "stdin 1".
    EXPECT_THAT(recorded("stdin"), Contains("stdin 1"));
    expectIdle();
}

TEST_F(EnrollmentTest, BadRequestInputFailsBeforeThePinIsAsked) {
    text("kvxGenerateKeyPair", {"k", "gost2012-256", "TCA"});
    // The number of input lines recorded after key generation is the baseline that no case may add
    // to.
    const std::size_t asked = recorded("stdin").size();
    const FB::VariantMap noExtensions;
    // Subject faults expect -23, extension faults -24, a container without a key -20 and an empty
    // name -11; "C=RUS" fails on length, as does a 201-character signing tool.
    const struct {
        const char* what;
        std::string name;
        FB::variant subject;
        FB::variant extensions;
        int code;
    } cases[] = {
        {"unknown attribute", "k", "XYZ=1", noExtensions, -23},
        {"text that does not parse", "k", "CN", noExtensions, -23},
        {"over-long value", "k", "C=RUS", noExtensions, -23},
        {"empty subject", "k", FB::VariantList{}, noExtensions, -23},
        {"pair of three", "k", FB::VariantList{FB::VariantList{"CN", "a", "b"}}, noExtensions, -23},
        {"object without value", "k", FB::VariantList{FB::VariantMap{{"type", "CN"}}}, noExtensions,
         -23},
        {"unknown extension", "k", "CN=a", FB::VariantMap{{"keyUsag", FB::VariantList{}}}, -24},
        {"unknown key usage", "k", "CN=a", FB::VariantMap{{"keyUsage", FB::VariantList{"signing"}}},
         -24},
        {"purpose that is no identifier", "k", "CN=a",
         FB::VariantMap{{"extendedKeyUsage", FB::VariantList{"client auth"}}}, -24},
        {"signing tool too long", "k", "CN=a",
         FB::VariantMap{{"subjectSignTool", std::string(201, 'x')}}, -24},
        {"container without a key", "nothing here", "CN=a", noExtensions, -20},
        {"no container name", "", "CN=a", noExtensions, -11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("kvxCreateRequest", {c.name, c.subject, c.extensions}).convert_to<int>(),
                  c.code)
            << c.what;
    // The recorded input is as long as before, so no case reached PIN entry.
    EXPECT_EQ(recorded("stdin").size(), asked);
    expectIdle();
}

} // namespace
