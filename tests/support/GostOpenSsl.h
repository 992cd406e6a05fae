#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The openssl program with Debian's GOST engine loaded, working in a folder of its own that
// lasts as long as the object: the independent side of the tests that hand it what the
// product made.
class GostOpenSsl {
public:
    GostOpenSsl(const std::string& program, const std::string& enginePath);
    ~GostOpenSsl();
    GostOpenSsl(const GostOpenSsl&) = delete;
    GostOpenSsl& operator=(const GostOpenSsl&) = delete;

    // Its output, standard error included, and its exit status.
    std::string run(const std::string& arguments, int& status) const;
    // A file of the folder, quoted for the command line.
    std::string path(const std::string& name) const;
    std::vector<unsigned char> readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& text) const;

private:
    std::string m_program;
    std::filesystem::path m_dir;
};
