/*
 * Runs an openssl program with a generated engine configuration inside a private temporary folder,
 * which the constructor creates and the destructor deletes. The constructor writes engine.cnf
 * pointing at the given engine library. run changes into the folder, sets OPENSSL_CONF to that
 * file and captures the combined output and the exit status. Tests stage inputs with writeFile,
 * name them in arguments through path, and collect results with readFile, so all three work on the
 * same folder.
 */
#include "GostOpenSsl.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

GostOpenSsl::GostOpenSsl(const std::string& program, const std::string& enginePath)
    : m_program(program) {
    // Counts objects across the whole process. Together with the process id it gives each object
    // its own folder: the second object made in process 4242 uses kv-openssl-4242-1.
    static std::atomic<int> made{0};
    m_dir = fs::temp_directory_path() /
            ("kv-openssl-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    fs::create_directories(m_dir);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any run.
    std::ofstream(m_dir / "engine.cnf") << "openssl_conf = openssl_def\n"
                                           "[openssl_def]\nengines = engine_section\n"
                                           "[engine_section]\ngost = gost_section\n"
                                           "[gost_section]\nengine_id = gost\n"
                                           "dynamic_path = "
                                        << enginePath << "\ndefault_algorithms = ALL\n";
}

GostOpenSsl::~GostOpenSsl() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

std::string GostOpenSsl::run(const std::string& arguments, int& status) const {
    // Folder paths come quoted from path(), but arguments go to the shell as they are, so callers
    // quote file names with path(). 2>&1 merges standard error into the captured text.
    const std::string command = "cd " + path("") + " && OPENSSL_CONF=" + path("engine.cnf") + " " +
                                m_program + " " + arguments + " 2>&1";
    std::string output;
    status = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    // Appends exactly n bytes per read, so binary output and NUL bytes survive. The loop stops
    // when fread returns 0.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // pclose gives the wait status of the shell, not the plain exit code. It stays -1 if popen
    // failed.
    status = ::pclose(pipe);
    return output;
}

std::string GostOpenSsl::path(const std::string& name) const {
    return "'" + (m_dir / name).string() + "'";
}

std::vector<unsigned char> GostOpenSsl::readFile(const std::string& name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    // A missing file leaves the stream failed, which yields an empty vector.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void GostOpenSsl::writeFile(const std::string& name, const std::string& text) const {
    std::ofstream(m_dir / name, std::ios::binary) << text;
}
