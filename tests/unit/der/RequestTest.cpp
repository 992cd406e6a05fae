// PKCS#10 requests read back through the reader: their parts where RFC 2986 puts them, the
// signature of the software signers in X.509's byte order over the request's info, and the
// input refused before anything is signed.
#include "Request.h"
#include "Certificate.h"
#include "ErrorPrinting.h"
#include "OidTable.h"
#include "SoftwareKeys.h"

#include <gtest/gtest.h>

using namespace der;

namespace {

// The three key algorithms the round-trip test builds, signs and reads back a request for, one
// pass each.
const KeyAlgorithm kAlgorithms[] = {KeyAlgorithm::Gost2001, KeyAlgorithm::Gost2012_256,
                                    KeyAlgorithm::Gost2012_512};

// The parts of a request that readRequest pulls out. info holds the whole CertificationRequestInfo
// element, tag and length included, because those are the bytes the signature covers.
struct ReadRequest {
    Bytes info;
    Name subject;
    SubjectPublicKey key;
    std::vector<Extension> extensions;
    std::string signatureAlgorithm;
    Bytes signature;
};

// Walks the DER field by field with EXPECT rather than ASSERT. A step that fails records a failure
// and the walk goes on, so out may come back part-filled.
ReadRequest readRequest(const Bytes& der) {
    ReadRequest out;
    Reader whole(der), request, infoElement, info, algorithm, attributes;
    EXPECT_EQ(whole.read(kSequence, request), Error::None);
    EXPECT_EQ(whole.expectEnd(), Error::None);
    EXPECT_EQ(request.readElement(kSequence, infoElement), Error::None);
    // The info's bytes are copied before its reader is consumed. This way the bytes checked
    // against the signature are exactly those written.
    out.info = infoElement.bytes();
    EXPECT_EQ(infoElement.read(kSequence, info), Error::None);
    // Starts at 9, not 0, so that a read which never stores a value cannot pass the check for
    // version 0.
    std::uint64_t version = 9;
    EXPECT_EQ(info.readUnsigned(version), Error::None);
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(readName(info, out.subject), Error::None);
    Reader spki;
    EXPECT_EQ(info.readElement(kSequence, spki), Error::None);
    EXPECT_EQ(readSubjectPublicKeyInfo(spki, out.key), Error::None);
    // The [0] attributes field is read as required. An empty request must therefore still carry an
    // empty [0], which the test for an empty attribute set depends on.
    EXPECT_EQ(info.read(contextTag(0, true), attributes), Error::None);
    // Every attribute must be an extensionRequest. Only the first value of its SET is read, as one
    // SEQUENCE of extensions.
    while (!attributes.empty()) {
        Reader attribute, values, list;
        std::string type;
        EXPECT_EQ(attributes.read(kSequence, attribute), Error::None);
        EXPECT_EQ(attribute.readOid(type), Error::None);
        EXPECT_EQ(type, oid::kExtensionRequest);
        EXPECT_EQ(attribute.read(kSet, values), Error::None);
        EXPECT_EQ(values.read(kSequence, list), Error::None);
        while (!list.empty()) {
            Reader extension;
            Extension x;
            EXPECT_EQ(list.read(kSequence, extension), Error::None);
            EXPECT_EQ(extension.readOid(x.oid), Error::None);
            // critical is DEFAULT FALSE, so an extension that leaves it out reads back as not
            // critical.
            EXPECT_EQ(extension.readDefaultFalse(x.critical), Error::None);
            EXPECT_EQ(extension.readOctetString(x.value), Error::None);
            out.extensions.push_back(x);
        }
    }
    // Any field left after the attributes makes the info fail here.
    EXPECT_EQ(info.expectEnd(), Error::None);
    EXPECT_EQ(request.read(kSequence, algorithm), Error::None);
    EXPECT_EQ(algorithm.readOid(out.signatureAlgorithm), Error::None);
    EXPECT_EQ(algorithm.expectEnd(), Error::None) << "GOST signature algorithms have no parameters";
    unsigned unused = 0;
    EXPECT_EQ(request.readBitString(out.signature, unused), Error::None);
    return out;
}

} // namespace

TEST(DerRequestTest, SignsTheInfoAndCarriesWhatWasAsked) {
    Name subject;
    // A UTF-8 common name plus the SNILS, INN and C attributes. The name is compared as text after
    // the round trip.
    ASSERT_EQ(nameFromText("CN=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2,SNILS=12345678901,"
                           "INN=770123456789,C=RU",
                           subject),
              Error::None);
    RequestedExtensions asked;
    asked.keyUsage = kDigitalSignature | kNonRepudiation;
    asked.extendedKeyUsage = {"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.4"};
    asked.subjectSignTool = "\xD0\xA1\xD0\x9A\xD0\x97\xD0\x98";
    asked.certificatePolicies = {"1.2.643.100.113.1"};
    for (KeyAlgorithm algorithm : kAlgorithms) {
        const dertest::SoftwareKey key = dertest::makeKey(algorithm);
        Bytes der;
        ASSERT_EQ(buildRequest(subject, key.publicKey, asked, dertest::signerFor(key), der),
                  Error::None);
        const ReadRequest request = readRequest(der);
        EXPECT_EQ(request.signatureAlgorithm, signatureAlgorithmOid(algorithm));
        EXPECT_TRUE(dertest::verifies(key, request.info, request.signature)) << int(algorithm);
        // Flipping the lowest bit of the info's last byte must break verification. This shows the
        // signature covers the info to its final byte.
        Bytes changed = request.info;
        changed.back() ^= 1;
        EXPECT_FALSE(dertest::verifies(key, changed, request.signature)) << int(algorithm);
        EXPECT_EQ(nameToText(request.subject), nameToText(subject));
        EXPECT_EQ(request.key.algorithm, keyAlgorithmOid(algorithm));
        EXPECT_EQ(request.key.parameterSet, key.publicKey.parameterSet);
        EXPECT_EQ(request.key.value, key.publicKey.value);
        // Only the 2001 key's parameters carry a digest identifier. For the 2012 keys the field
        // reads back empty.
        EXPECT_EQ(request.key.digestAlgorithm,
                  algorithm == KeyAlgorithm::Gost2001 ? oid::kGost3411_94CryptoProParamSet : "");
        // Four extensions, one for each field set in asked. Key usage comes first and critical,
        // and the signing tool comes third.
        ASSERT_EQ(request.extensions.size(), 4u);
        EXPECT_EQ(request.extensions[0].oid, oid::kKeyUsage);
        EXPECT_TRUE(request.extensions[0].critical);
        EXPECT_EQ(request.extensions[0].value, (Bytes{0x03, 0x02, 0x06, 0xC0}));
        EXPECT_EQ(request.extensions[2].oid, oid::kSubjectSignTool);
        // The value's first byte is the tag of its content, so the tool's name is written as a
        // UTF8String.
        EXPECT_EQ(request.extensions[2].value[0], kUtf8String);
    }
}

// With nothing requested, the request carries no extensions. The [0] field must still be present,
// or readRequest would fail.
TEST(DerRequestTest, WritesAnEmptyAttributeSetWhenNothingIsAsked) {
    const dertest::SoftwareKey key = dertest::makeKey(KeyAlgorithm::Gost2012_256);
    Bytes der;
    ASSERT_EQ(buildRequest(Name{}, key.publicKey, {}, dertest::signerFor(key), der), Error::None);
    EXPECT_TRUE(readRequest(der).extensions.empty());
}

// Each case changes one input from a valid request and must fail with its own error while the spy
// is never called. signerCalled is never reset, so a call in any case fails every later check too.
TEST(DerRequestTest, RefusesInputBeforeSigning) {
    const dertest::SoftwareKey key = dertest::makeKey(KeyAlgorithm::Gost2012_256);
    bool signerCalled = false;
    // Returns true, the value of the assignment, so a call the builder made would count as a
    // success.
    const RequestSigner spy = [&](const Bytes&, Bytes&, Bytes&) { return signerCalled = true; };
    const struct {
        const char* name;
        void (*change)(GostPublicKey&, RequestedExtensions&);
        Error error;
    } cases[] = {
        {"a 512-bit set for a 256-bit key",
         [](GostPublicKey& k, RequestedExtensions&) { k.parameterSet = "1.2.643.7.1.2.1.2.1"; },
         Error::UnknownParameterSet},
        {"the 2001 test set",
         [](GostPublicKey& k, RequestedExtensions&) {
             k.algorithm = KeyAlgorithm::Gost2001;
             k.parameterSet = "1.2.643.2.2.35.0";
         },
         Error::UnknownParameterSet},
        {"a 2012-512 key of 64 bytes",
         [](GostPublicKey& k, RequestedExtensions&) {
             k.algorithm = KeyAlgorithm::Gost2012_512;
             k.parameterSet = "1.2.643.7.1.2.1.2.2";
         },
         Error::BadPublicKey},
        {"a key purpose that is no identifier",
         [](GostPublicKey&, RequestedExtensions& x) { x.extendedKeyUsage = {"clientAuth"}; },
         Error::BadOidText},
        {"a policy that is no identifier",
         [](GostPublicKey&, RequestedExtensions& x) { x.certificatePolicies = {"1.2.x"}; },
         Error::BadOidText},
        {"a signing tool of 201 characters",
         [](GostPublicKey&, RequestedExtensions& x) { x.subjectSignTool = std::string(201, 'a'); },
         Error::ValueTooLong},
        {"a key usage bit beyond decipherOnly",
         [](GostPublicKey&, RequestedExtensions& x) { x.keyUsage = 1u << 9; }, Error::BadExtension},
    };
    // Each case starts from the valid key and an empty set of requested extensions.
    for (const auto& c : cases) {
        GostPublicKey publicKey = key.publicKey;
        RequestedExtensions extensions;
        c.change(publicKey, extensions);
        Bytes der;
        EXPECT_EQ(buildRequest(Name{}, publicKey, extensions, spy, der), c.error) << c.name;
        EXPECT_FALSE(signerCalled) << c.name;
    }
    Bytes der;
    // A signer that reports failure makes buildRequest fail as well.
    const RequestSigner failing = [](const Bytes&, Bytes&, Bytes&) { return false; };
    EXPECT_EQ(buildRequest(Name{}, key.publicKey, {}, failing, der), Error::SigningFailed);
    // The signer reports success, but with a 256-bit key each half must be 32 bytes. A 31-byte r
    // is refused anyway.
    const RequestSigner shortHalves = [](const Bytes&, Bytes& r, Bytes& s) {
        r.assign(31, 1);
        s.assign(32, 1);
        return true;
    };
    EXPECT_EQ(buildRequest(Name{}, key.publicKey, {}, shortHalves, der), Error::SigningFailed);
    // A default-constructed signer, with nothing to call, gives the same error.
    EXPECT_EQ(buildRequest(Name{}, key.publicKey, {}, RequestSigner(), der), Error::SigningFailed);
}
