/*
 * Turns a token's state into a line-based text file and back, and reads and writes token files and
 * the configuration under a lock file in the state directory. formatTokenFile writes a header, the
 * counters, hex-encoded PINs and one line per object; parseTokenFile accepts those lines in any
 * order after the header and rejects unknown keys. Store::update takes the lock exclusively,
 * re-reads the file through readUnlocked, lets the caller change the parsed TokenFile and rewrites
 * only when the formatted text differs, while read takes the lock shared. PIN text and raw file
 * contents are wiped with secureWipe once they are no longer needed.
 */
#include "Store.h"

#include "Files.h"
#include "HexDigit.h"
#include "SecureWipe.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <system_error>

namespace softtoken {

namespace {
// The exact first line of a token file; parseTokenFile rejects a file whose first line differs in
// any character, trailing spaces included.
const char header[] = "kvsofttoken-token 1";
// A token's file is named for its serial: token-<serial>.dat.
const char tokenPrefix[] = "token-";
const char tokenSuffix[] = ".dat";

void wipe(std::optional<std::string>& pin) {
    if (pin)
        secureWipe(*pin);
}

// Writes nothing for an unset PIN, so the file reads back with no PIN and the configuration's
// applies. Each byte becomes two lowercase hex digits, high nibble first: PIN bytes 0x31 0x32 are
// written as "user-pin 3132".
void writePin(std::ostream& out, const char* key, const std::optional<std::string>& pin) {
    static const char digits[] = "0123456789abcdef";
    if (!pin)
        return;
    out << key << ' ';
    for (unsigned char c : *pin)
        out << digits[c >> 4] << digits[c & 15];
    out << '\n';
}

// A PIN as its bytes in hexadecimal, so that any byte survives the line format.
bool readPin(std::istringstream& words, std::optional<std::string>& pin) {
    // Only the first word after the key is read, and an odd length or a non-hex digit rejects the
    // line. A line with no value gives an empty word, which passes and sets an empty PIN.
    std::string text;
    words >> text;
    if (text.size() % 2)
        return false;
    std::string bytes(text.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexDigitValue(text[2 * i]), low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    // The hex text spells out the PIN, so it is wiped before the decoded bytes replace pin.
    secureWipe(text);
    pin = std::move(bytes);
    return true;
}

} // namespace

TokenFile::~TokenFile() {
    wipe(pin);
    wipe(soPin);
}

std::string formatTokenFile(const TokenFile& file) {
    std::ostringstream out;
    // pin-failures and next-handle are written every time, the other entries only when set;
    // parseTokenFile does not depend on the order of the lines.
    out << header << "\npin-failures " << file.pinFailures << "\nnext-handle " << file.nextHandle
        << "\n";
    // Written only when there is something to say, so that older files read back unchanged.
    if (file.soPinFailures)
        out << "so-pin-failures " << file.soPinFailures << "\n";
    writePin(out, "user-pin", file.pin);
    writePin(out, "so-pin", file.soPin);
    for (const Object& object : file.objects)
        out << formatObject(object) << "\n";
    return out.str();
}

void addTokenObjects(TokenFile& file, std::vector<Object>& objects) {
    for (Object& object : objects) {
        if (!object.isToken())
            continue;
        // The file's counter is only incremented here, so a handle is not handed out twice. The
        // caller's object gets the handle too, so it can be reported afterwards.
        object.handle = file.nextHandle++;
        file.objects.push_back(object);
    }
}

std::optional<TokenFile> parseTokenFile(const std::string& text, std::string* problem) {
    std::istringstream in(text);
    std::string line;
    int number = 1;
    const auto damaged = [&](const std::string& what) -> std::optional<TokenFile> {
        if (problem)
            *problem = "line " + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    // An empty text also fails here, because getline reads nothing.
    if (!std::getline(in, line) || line != header)
        return damaged(std::string("not a token file (the first line is not '") + header + "')");
    TokenFile file;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string key;
        // A blank line leaves key empty and falls through every branch with good still true, so it
        // is skipped.
        words >> key;
        bool good = true;
        if (key == "pin-failures") {
            good = static_cast<bool>(words >> file.pinFailures);
        } else if (key == "so-pin-failures") {
            good = static_cast<bool>(words >> file.soPinFailures);
        } else if (key == "user-pin") {
            good = readPin(words, file.pin);
        } else if (key == "so-pin") {
            good = readPin(words, file.soPin);
        } else if (key == "next-handle") {
            good = static_cast<bool>(words >> file.nextHandle);
        } else if (key == "object") {
            // parseObject is given the whole line, its key included.
            auto object = parseObject(line);
            if (!object)
                return damaged("a damaged object");
            file.objects.push_back(std::move(*object));
        } else if (!key.empty()) {
            return damaged("unknown entry '" + key + "'");
        }
        // A value that does not read, or a bad PIN, rejects the whole file instead of falling back
        // to a default.
        if (!good)
            return damaged("a damaged " + key + " value");
    }
    return file;
}

Store::Store(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path Store::configPath() const {
    return directory_ / "kvsofttoken.conf";
}

std::filesystem::path Store::lockPath() const {
    return directory_ / "kvsofttoken.lock";
}

std::filesystem::path Store::tokenPath(const std::string& serial) const {
    return directory_ / (tokenPrefix + serial + tokenSuffix);
}

std::vector<std::string> Store::serialsOnDisk() const {
    std::vector<std::string> serials;
    std::error_code ec;
    // With the error_code overload, a directory that cannot be opened ends the loop at once,
    // giving an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        const std::string name = entry.path().filename().u8string();
        const std::size_t prefix = std::strlen(tokenPrefix), suffix = std::strlen(tokenSuffix);
        // "token-42.dat" gives "42"; "token-.dat" fails the length test, so a serial taken from a
        // file name is never empty.
        if (name.size() > prefix + suffix && name.rfind(tokenPrefix, 0) == 0 &&
            name.compare(name.size() - suffix, suffix, tokenSuffix) == 0)
            serials.push_back(name.substr(prefix, name.size() - prefix - suffix));
    }
    std::sort(serials.begin(), serials.end());
    return serials;
}

std::optional<std::string> Store::readConfig() const {
    std::error_code ec;
    // Only a directory known not to exist means no configuration; if the existence check itself
    // fails, readFile still gets to try.
    if (!std::filesystem::exists(directory_, ec) && !ec)
        return std::nullopt;
    FileLock lock(lockPath(), false);
    return readFile(configPath());
}

void Store::writeConfig(const std::string& text) const {
    std::filesystem::create_directories(directory_);
    FileLock lock(lockPath(), true);
    replaceFile(configPath(), text);
}

CK_RV Store::readUnlocked(const std::string& serial, TokenFile& out, std::string* raw,
                          std::string* problem) const {
    // A token without a file reads as a fresh TokenFile: no failures, no PINs, handles starting at
    // 1.
    std::optional<std::string> text = readFile(tokenPath(serial));
    if (!text) {
        out = TokenFile();
        return CKR_OK;
    }
    auto parsed = parseTokenFile(*text, problem);
    // The raw text goes to update for its before/after comparison; after the swap, text holds
    // raw's former contents, which are wiped with it.
    if (raw)
        raw->swap(*text);
    secureWipe(*text);
    if (!parsed)
        return CKR_DEVICE_ERROR;
    out = std::move(*parsed);
    return CKR_OK;
}

CK_RV Store::write(const std::string& serial, const std::string& text) const {
    // writeFault is asked once per write. A non-zero code makes replaceFile interrupt the write,
    // and if that throws, the code rather than CKR_DEVICE_ERROR becomes the result.
    const CK_RV fault = writeFault ? writeFault() : CKR_OK;
    try {
        replaceFile(tokenPath(serial), text, fault != CKR_OK);
    } catch (const std::system_error&) {
        return fault != CKR_OK ? fault : CKR_DEVICE_ERROR;
    }
    return CKR_OK;
}

CK_RV Store::read(const std::string& serial, TokenFile& out, std::string* problem) const {
    try {
        std::error_code ec;
        // A missing directory reads as an empty token; unlike update and reset, reading creates
        // nothing.
        if (!std::filesystem::exists(directory_, ec)) {
            out = TokenFile();
            return CKR_OK;
        }
        FileLock lock(lockPath(), false);
        return readUnlocked(serial, out, nullptr, problem);
    } catch (const std::exception& e) {
        if (problem)
            *problem = e.what();
        return CKR_DEVICE_ERROR;
    }
}

CK_RV Store::update(const std::string& serial,
                    const std::function<CK_RV(TokenFile&)>& change) const {
    try {
        // The directory has to exist before the lock file inside it can be taken.
        std::filesystem::create_directories(directory_);
        FileLock lock(lockPath(), true);
        TokenFile file;
        std::string before;
        // Re-reading under the exclusive lock lets change see whatever another process wrote last.
        CK_RV rv = readUnlocked(serial, file, &before, nullptr);
        if (rv == CKR_OK)
            rv = change(file);
        // When reading or change failed, nothing is formatted and after stays empty.
        std::string after = rv == CKR_OK ? formatTokenFile(file) : std::string();
        // An unchanged file is not rewritten: a right PIN need not cost a disk write.
        if (rv == CKR_OK && after != before)
            rv = write(serial, after);
        // Both texts can contain hex-encoded PINs, so they are wiped whether or not a write
        // happened.
        secureWipe(before);
        secureWipe(after);
        return rv;
    } catch (const std::exception&) {
        return CKR_DEVICE_ERROR;
    }
}

CK_RV Store::reset(const std::string& serial) const {
    try {
        std::filesystem::create_directories(directory_);
        FileLock lock(lockPath(), true);
        // Overwrites any existing file with an empty TokenFile's text, dropping its objects,
        // counters and PINs.
        return write(serial, formatTokenFile(TokenFile()));
    } catch (const std::exception&) {
        return CKR_DEVICE_ERROR;
    }
}

} // namespace softtoken
