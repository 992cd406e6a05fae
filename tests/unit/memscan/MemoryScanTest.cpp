// What the search for copies of a secret reports, and what it leaves to the system.
#include "MemoryScan.h"
#include "SecureWipe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A PIN in a register image such as the kernel saves when a signal interrupts a thread (the
// FXSAVE layout: vector registers from byte 160, the kernel's mark at byte 464) is the
// system's copy; the same bytes anywhere else are the program's.
TEST(MemoryScanTest, LeavesOutOnlyTheVectorRegistersOfAnImageTheKernelMarked) {
    std::string pin = memscan::distinctivePin(32);
    const std::vector<memscan::Needle> what = memscan::needles(pin);
    secureWipe(pin);
    struct Case {
        const char* name;
        std::size_t pinAt;
        bool marked;
        bool reported;
    };
    const Case cases[] = {
        {"in the first registers", 160, true, false},
        {"from within a register", 173, true, false},
        {"in the last two registers", 160 + 14 * 16, true, false},
        {"before the registers", 100, true, true},
        {"after the registers", 160 + 16 * 16 + 8, true, true},
        {"in an image without the mark", 160, false, true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> image(1024, 0x11);
        memscan::unmask(what[0].masked, reinterpret_cast<char*>(&image[c.pinAt]));
        if (c.marked)
            std::memcpy(&image[464], "SXPF", 4);
        const std::vector<std::string> hits = memscan::scanMemory(what);
        secureWipe(image.data(), image.size());
        if (c.reported)
            EXPECT_FALSE(hits.empty()) << c.name;
        else
            EXPECT_TRUE(hits.empty()) << c.name << ": " << hits.front();
    }
}

} // namespace
