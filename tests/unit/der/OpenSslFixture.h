#pragma once

// A test suite's own folder and OpenSSL run with the GOST engine over files in it.
#include "GostKey.h"
#include "GostOpenSsl.h"
#include "Tag.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A key of each algorithm as OpenSSL's engine makes it, and the parameter set it lands on.
struct Algorithm {
    const char* engineName;
    const char* engineParamSet;
    der::KeyAlgorithm algorithm;
    const char* parameterSet;
};

inline const Algorithm kAlgorithms[] = {
    {"gost2001", "A", der::KeyAlgorithm::Gost2001, "1.2.643.2.2.35.1"},
    {"gost2012_256", "TCA", der::KeyAlgorithm::Gost2012_256, "1.2.643.7.1.2.1.1.1"},
    {"gost2012_512", "A", der::KeyAlgorithm::Gost2012_512, "1.2.643.7.1.2.1.2.1"},
};

class DerOpenSsl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        openssl_ = std::make_unique<GostOpenSsl>(KV_OPENSSL_PROGRAM, KV_GOST_ENGINE_PATH);
    }
    static void TearDownTestSuite() { openssl_.reset(); }

    // OpenSSL's output, standard error included, and its exit status.
    static std::string openssl(const std::string& arguments, int& status) {
        return openssl_->run(arguments, status);
    }
    static std::string openssl(const std::string& arguments) {
        int status = -1;
        std::string output = openssl(arguments, status);
        EXPECT_EQ(status, 0) << arguments << "\n" << output;
        return output;
    }

    static std::string path(const char* name) { return openssl_->path(name); }
    static der::Bytes readFile(const char* name) { return openssl_->readFile(name); }
    static void writeFile(const char* name, const std::string& text) {
        openssl_->writeFile(name, text);
    }

    inline static std::unique_ptr<GostOpenSsl> openssl_;
};
