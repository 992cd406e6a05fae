// The enrollment path against an independent certification authority: OpenSSL with the GOST
// engine checks each request the token signs and reads back what was asked, issues a
// certificate from it, and the plug-in binds that certificate to its container and lists the
// fields OpenSSL prints for it.
#include "AuthorityFixture.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

struct Algorithm {
    const char* name;
    const char* parameterSet;
};

// gost2012-256 appears twice, with different parameter sets, so container names come from a
// counter and not from the algorithm.
const Algorithm kAlgorithms[] = {
    {"gost2001", "A"}, {"gost2012-256", "TCA"}, {"gost2012-256", "XB"}, {"gost2012-512", "B"}};

// The first line of OpenSSL's output that starts with the prefix, without it.
std::string after(const std::string& output, const std::string& prefix) {
    // Returns a marker text when the prefix is missing, so the comparison fails with a readable
    // value. With no newline after it, end is npos and substr takes the rest: "subject=CN=a\n"
    // gives "CN=a".
    const std::size_t at = output.find(prefix);
    if (at == std::string::npos)
        return "(missing " + prefix + ")";
    const std::size_t end = output.find('\n', at);
    return output.substr(at + prefix.size(), end - at - prefix.size());
}

class EnrollmentOpenSslTest : public AuthorityFixture {
protected:
    static std::string field(const FB::VariantMap& object, const std::string& name) {
        // A missing or null entry reads as "(none)", so a missing field shows up in the comparison
        // instead of throwing.
        const auto found = object.find(name);
        return found == object.end() || found->second.is_null()
                   ? "(none)"
                   : found->second.convert_to<std::string>();
    }
};

TEST_F(EnrollmentOpenSslTest, RequestsVerifyAndTheIssuedCertificatesBindAndList) {
    int n = 0;
    for (const Algorithm& algorithm : kAlgorithms) {
        SCOPED_TRACE(std::string(algorithm.name) + " " + algorithm.parameterSet);
        // Gives "key 0" to "key 3", one container per entry.
        const std::string container = "key " + std::to_string(n++);
        text("kvxGenerateKeyPair", {container, algorithm.name, algorithm.parameterSet});
        // Pairs given as two-element lists and as a map with "type" and "value" are mixed in one
        // subject; both forms must reach the request.
        const FB::VariantList subject{
            FB::VariantList{"C", "RU"},
            FB::VariantList{"O", "Roga i kopyta"},
            FB::VariantList{"CN", "Ivan Ivanov"},
            FB::VariantList{"INN", "770123456789"},
            FB::VariantMap{{"type", "SNILS"}, {"value", "12345678901"}},
        };
        const FB::VariantMap extensions{
            {"keyUsage", FB::VariantList{"digitalSignature", "nonRepudiation"}},
            {"extendedKeyUsage", FB::VariantList{"clientAuth"}},
            {"subjectSignTool", "Kestrova"}};
        const FB::VariantMap request =
            call("kvxCreateRequest", {container, subject, extensions}).convert_to<FB::VariantMap>();
        // A request without "pem" writes "(none)", and the verify on the next line then fails.
        openssl.writeFile("req.pem", field(request, "pem"));
        EXPECT_THAT(run("req -in req.pem -verify -noout"), HasSubstr("verify OK"));
        const std::string printed = run("req -in req.pem -noout -text");
        EXPECT_THAT(printed, HasSubstr("INN = 770123456789"));
        EXPECT_THAT(printed, HasSubstr("SNILS = 12345678901"));
        EXPECT_THAT(printed, HasSubstr("Digital Signature, Non Repudiation"));
        EXPECT_THAT(printed, HasSubstr("TLS Web Client Authentication"));
        EXPECT_THAT(printed, HasSubstr("Kestrova"));

        // n has already been incremented, so serials are 1001 to 1004. -copy_extensions copy
        // carries the requested extensions into the certificate.
        run("x509 -req -in req.pem -CA ca.pem -CAkey ca.key -set_serial " +
            std::to_string(1000 + n) + " -days 30 -copy_extensions copy -out user.pem");
        const std::vector<unsigned char> pem = openssl.readFile("user.pem");
        const FB::VariantMap stored =
            call("kvxImportCertificate", {std::string(pem.begin(), pem.end())})
                .convert_to<FB::VariantMap>();
        EXPECT_EQ(field(stored, "container"), container);
        // The algorithm and parameter set reported on import must be the ones the key was
        // generated with, including XB.
        EXPECT_EQ(field(stored, "keyAlgorithm"), algorithm.name);
        EXPECT_EQ(field(stored, "parameterSet"), algorithm.parameterSet);
        // The plug-in's subject text must equal OpenSSL's RFC 2253 form of the issued
        // certificate's subject.
        EXPECT_EQ(field(stored, "subject"),
                  after(run("x509 -in user.pem -noout -subject -nameopt RFC2253"), "subject="));
        EXPECT_EQ(field(stored, "issuer"), "CN=Kestrova Test CA");
        EXPECT_EQ(field(stored, "serialNumber"),
                  after(run("x509 -in user.pem -noout -serial"), "serial="));
    }
    const FB::VariantList listed = call("kvxListCertificates").convert_to<FB::VariantList>();
    // The token starts fresh, so exactly one listed certificate per imported one is expected.
    EXPECT_EQ(listed.size(), std::size(kAlgorithms));
    expectIdle();
}

} // namespace
