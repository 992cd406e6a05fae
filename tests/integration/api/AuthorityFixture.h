#pragma once

#include "ApiFixture.h"
#include "GostOpenSsl.h"

#include <string>

// The scripting object on a fresh token beside a certification authority made with OpenSSL and
// its GOST engine (ca.key, ca.pem: "CN=Kestrova Test CA", GOST R 34.10-2012 on TC26-A), whose
// commands work in the folder of `openssl`.
class AuthorityFixture : public ApiFixture {
protected:
    void SetUp() override {
        createPlugin();
        run("genpkey -algorithm gost2012_256 -pkeyopt paramset:TCA -out ca.key");
        run("req -x509 -new -key ca.key -subj '/CN=Kestrova Test CA' -days 30 -out ca.pem");
    }
    // OpenSSL's output; the test fails where it exits with a failure.
    std::string run(const std::string& arguments) {
        int status = -1;
        const std::string output = openssl.run(arguments, status);
        EXPECT_EQ(status, 0) << arguments << "\n" << output;
        return output;
    }

    GostOpenSsl openssl{KV_OPENSSL_PROGRAM, KV_GOST_ENGINE_PATH};
};
