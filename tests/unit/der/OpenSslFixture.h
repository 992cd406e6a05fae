#pragma once

// A test suite's own folder and OpenSSL run with the GOST engine over files in it.
#include "Tag.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

class DerOpenSsl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() /
               ("kv-der-openssl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "engine.cnf") << "openssl_conf = openssl_def\n"
                                              "[openssl_def]\nengines = engine_section\n"
                                              "[engine_section]\ngost = gost_section\n"
                                              "[gost_section]\nengine_id = gost\n"
                                              "dynamic_path = " KV_GOST_ENGINE_PATH "\n"
                                              "default_algorithms = ALL\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // OpenSSL's output, standard error included, and its exit status.
    static std::string openssl(const std::string& arguments, int& status) {
        const std::string command = "OPENSSL_CONF='" + (dir_ / "engine.cnf").string() + "' " +
                                    KV_OPENSSL_PROGRAM + " " + arguments + " 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return output;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        status = ::pclose(pipe);
        return output;
    }
    static std::string openssl(const std::string& arguments) {
        int status = -1;
        std::string output = openssl(arguments, status);
        EXPECT_EQ(status, 0) << arguments << "\n" << output;
        return output;
    }

    static std::string path(const char* name) { return "'" + (dir_ / name).string() + "'"; }

    static der::Bytes readFile(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return der::Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void writeFile(const char* name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    inline static std::filesystem::path dir_;
};
