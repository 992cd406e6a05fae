#include "MemoryScan.h"

#include "SecureWipe.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace memscan {

std::vector<Needle> needles(const std::string& pin) {
    std::vector<Needle> found;
    const auto add = [&](const std::string& name, const std::string& text) {
        Needle ascii{name + " UTF-8", {}}, wide{name + " UTF-16", {}};
        for (const char c : text) {
            ascii.masked.push_back(static_cast<unsigned char>(c) ^ mask);
            wide.masked.push_back(static_cast<unsigned char>(c) ^ mask);
            wide.masked.push_back(0 ^ mask);
        }
        found.push_back(ascii);
        found.push_back(wide);
    };
    add("PIN", pin);
    if (pin.size() > 16)
        add("its tail", pin.substr(pin.size() - 16));
    return found;
}

void unmask(const std::vector<unsigned char>& masked, char* out) {
    for (std::size_t i = 0; i < masked.size(); ++i)
        out[i] = static_cast<char>(masked[i] ^ mask);
}

std::vector<Match> find(const unsigned char* data, std::size_t size,
                        const std::vector<Needle>& what, std::uintptr_t base) {
    std::vector<Match> matches;
    for (const Needle& n : what) {
        const std::size_t length = n.masked.size();
        for (std::size_t i = 0; i + length <= size; ++i) {
            std::size_t j = 0;
            while (j < length && (data[i + j] ^ mask) == n.masked[j])
                ++j;
            if (j == length)
                matches.push_back({&n, base + i});
        }
    }
    return matches;
}

namespace {

std::string report(const Match& match, const std::string& where) {
    std::ostringstream s;
    s << match.needle->name << " at 0x" << std::hex << match.address << " in " << where;
    return s.str();
}

} // namespace

namespace {

// When a signal interrupts a thread, the kernel saves its registers where the thread's
// handler runs (under Wine, on the thread's signal stack, which lies in the process's memory;
// Windows keeps them in the kernel), and Wine copies the image into the context it builds for an
// exception. A register that held the PIN while the program copied it is caught there: no
// program can keep a signal from interrupting such a copy, and the plug-in clears its registers
// once a call that handled a secret is over. The image has the FXSAVE layout: the vector
// registers from byte 160, 16 bytes each, up to 16 of them, and in bytes 464-467 of its
// software-reserved area the mark the kernel writes there (FP_XSTATE_MAGIC1). A match that begins
// among the registers of such an image is the system's copy.
constexpr std::size_t registersAt = 160;
constexpr std::size_t registersSize = 16 * 16;
constexpr std::size_t markAt = 464;
constexpr unsigned char kernelMark[] = {0x53, 0x58, 0x50, 0x46}; // FP_XSTATE_MAGIC1, little-endian
// How far past a match's start its image's mark may lie.
constexpr std::size_t markReach = markAt + sizeof(kernelMark) - registersAt;

bool inSavedRegisters(const unsigned char* data, std::size_t size, std::size_t offset) {
    for (std::size_t into = 0; into < registersSize && into + registersAt <= offset; ++into) {
        const std::size_t image = offset - registersAt - into;
        if (image + markAt + sizeof(kernelMark) <= size &&
            std::equal(std::begin(kernelMark), std::end(kernelMark), data + image + markAt))
            return true;
    }
    return false;
}

std::vector<std::string> scan(const ProcessMemory& memory, const std::vector<Needle>& what) {
    // Chunks overlap by more than a needle and what follows a match up to its image's mark.
    constexpr std::size_t overlap = 512;
    static_assert(overlap >= markReach + 128, "a match's context lies in one chunk");
    std::vector<std::string> hits;
    ProcessMemory::Region region;
    for (std::uintptr_t from = 0; memory.next(from, region); from = region.end) {
        for (std::uintptr_t at = region.start; at < region.end;) {
            const std::size_t want =
                std::min<std::uintptr_t>(ProcessMemory::chunk, region.end - at);
            const std::size_t got = memory.read(at, want);
            if (got == 0)
                break;
            const bool more = got > overlap && got == want && at + got < region.end;
            const std::uintptr_t next = more ? at + got - overlap : at + got;
            for (const Match& match : find(memory.buffer(), got, what, at)) {
                // Found again, with what follows it, in the next chunk.
                if (match.address >= next)
                    continue;
                if (!inSavedRegisters(memory.buffer(), got, match.address - at) &&
                    !memory.systemsCopy(match.address))
                    hits.push_back(report(match, memory.name(match.address)));
            }
            at = next;
        }
    }
    return hits;
}

} // namespace

std::vector<std::string> scanMemory(const std::vector<Needle>& what) {
    return scan(ProcessMemory(), what);
}

std::vector<std::string> scanMemory(int pid, const std::vector<Needle>& what) {
    return scan(ProcessMemory(pid), what);
}

std::vector<std::string> scanFiles(const fs::path& folder, const std::vector<Needle>& what,
                                   const std::vector<std::string>& skip) {
    std::vector<std::string> hits;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() ||
            std::find(skip.begin(), skip.end(), entry.path().filename().string()) != skip.end())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), {});
        for (const Match& match :
             find(reinterpret_cast<const unsigned char*>(content.data()), content.size(), what, 0))
            hits.push_back(report(match, entry.path().string()));
    }
    return hits;
}

std::string distinctivePin(std::size_t length) {
    std::random_device device;
    std::string pin;
    pin.reserve(length);
    while (pin.size() < length)
        pin += static_cast<char>('a' + device() % 26);
    return pin;
}

} // namespace memscan
