#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The configuration file kvsofttoken.conf: slots and their tokens, faults and adapter mode.
namespace softtoken {

// Lengths of a PIN in bytes, for the configuration's PINs and those set on the token alike.
constexpr unsigned long kMinPinLength = 4;
constexpr unsigned long kMaxPinLength = 32;

struct SlotConfig {
    std::string description;
    bool present = true;
    std::string label;
    std::string serial;
    std::optional<std::string> pin;
    std::optional<std::string> soPin;
    unsigned long pinTries = 3;
    bool protectedPath = false;
    std::optional<std::string> keypadInput;  // what the keypad enters; the PIN when absent
    std::optional<std::string> keypadNewPin; // what it enters as a new PIN; cancels when absent
};

struct FaultRule {
    std::string function;
    unsigned long call = 0; // 1-based; 0 = every call
    unsigned long rv = 0;

    bool operator==(const FaultRule& o) const {
        return function == o.function && call == o.call && rv == o.rv;
    }
};

struct AdapterConfig {
    std::string module;                                   // UTF-8 path
    std::vector<std::pair<std::string, std::string>> env; // set around loading it
};

struct Config {
    std::vector<SlotConfig> slots;
    std::vector<FaultRule> faults;
    std::optional<AdapterConfig> adapter;
};

class ConfigError : public std::runtime_error {
public:
    ConfigError(int line, const std::string& reason);

    int line() const { return line_; }
    // What is wrong, without the file and line.
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string reason_;
};

// Throws ConfigError naming the first bad line.
Config parseConfig(const std::string& text);

std::string formatConfig(const Config& config);

// The rules of a slot's values, for the configuration's keys and kvsofttoken's options alike:
// nothing when the value keeps the rule, else the rule ("1 to 16 characters of ...").
std::optional<std::string> labelRuleBroken(const std::string& label);
// The serial names the token's file.
std::optional<std::string> serialRuleBroken(const std::string& serial);
std::optional<std::string> pinRuleBroken(const std::string& pin);
std::optional<std::string> pinTriesRuleBroken(unsigned long tries);

// A number in decimal or 0x hexadecimal, at most 0xFFFFFFFF; nothing when the text is not one.
std::optional<unsigned long> readNumber(const std::string& text);

} // namespace softtoken
