/*
 * Reads and writes kvsofttoken.conf. parseConfig walks the text line by line and drops comments
 * and the blanks around each line. It starts a new slot, fault or adapter record at each section
 * header and fills the newest record from the key = value lines after it. A record is checked only
 * when the next header or the end of the text closes it, so those errors carry the header's line.
 * The *RuleBroken functions return a broken rule as text rather than throw, and formatConfig
 * writes a Config back as the same sections and keys.
 */
#include "Config.h"

#include <algorithm>
#include <sstream>

namespace softtoken {

namespace {

// A comment starts with '#' at the beginning of a line or after a blank, so values may hold '#'.
std::string stripComment(const std::string& s) {
    // Example: in "serial=a#b" the '#' follows 'a' and stays; in "pin = 1234 # old" it follows a
    // blank, so the line is cut to "pin = 1234 " and trim removes the blank left behind.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t'))
            return s.substr(0, i);
    return s;
}

std::string trim(const std::string& s) {
    // '\r' counts as a blank, so a file with CRLF line ends, whose '\r' getline keeps, reads the
    // same as one with LF ends.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool parseBool(const std::string& value, int line) {
    if (value == "yes" || value == "true" || value == "1")
        return true;
    if (value == "no" || value == "false" || value == "0")
        return false;
    throw ConfigError(line, "expected yes or no, got '" + value + "'");
}

unsigned long parseNumber(const std::string& value, int line) {
    if (const auto n = readNumber(value))
        return *n;
    throw ConfigError(line, "expected a number, got '" + value + "'");
}

void checkSlot(const SlotConfig& slot, int line) {
    // A slot marked present = no is not checked, so its label, serial and PINs may be empty or of
    // any length.
    if (!slot.present)
        return;
    // keep throws at the first broken rule, with the section's line and the key before the rule,
    // e.g. "label: 1 to 32 bytes".
    const auto keep = [line](const char* key, const std::optional<std::string>& broken) {
        if (broken)
            throw ConfigError(line, std::string(key) + ": " + *broken);
    };
    keep("label", labelRuleBroken(slot.label));
    keep("serial", serialRuleBroken(slot.serial));
    // Only PINs the slot sets are checked; an unset SO PIN or keypad value needs no length.
    for (const auto& [key, pin] : {std::pair{"pin", slot.pin}, std::pair{"so-pin", slot.soPin},
                                   std::pair{"keypad-input", slot.keypadInput},
                                   std::pair{"keypad-new-pin", slot.keypadNewPin}})
        if (pin)
            keep(key, pinRuleBroken(*pin));
    keep("pin-tries", pinTriesRuleBroken(slot.pinTries));
}

} // namespace

ConfigError::ConfigError(int line, const std::string& reason)
    : std::runtime_error("kvsofttoken.conf line " + std::to_string(line) + ": " + reason),
      line_(line), reason_(reason) {}

std::optional<std::string> labelRuleBroken(const std::string& label) {
    if (label.empty() || label.size() > 32)
        return "1 to 32 bytes";
    return std::nullopt;
}

std::optional<std::string> serialRuleBroken(const std::string& serial) {
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    };
    if (serial.empty() || serial.size() > 16 || !std::all_of(serial.begin(), serial.end(), allowed))
        return "1 to 16 characters of [A-Za-z0-9_-]";
    return std::nullopt;
}

std::optional<std::string> pinRuleBroken(const std::string& pin) {
    // Example: with the limits 4 and 32, a 3-byte PIN answers "4 to 32 bytes".
    if (pin.size() < kMinPinLength || pin.size() > kMaxPinLength)
        return std::to_string(kMinPinLength) + " to " + std::to_string(kMaxPinLength) + " bytes";
    return std::nullopt;
}

std::optional<std::string> pinTriesRuleBroken(unsigned long tries) {
    if (tries == 0)
        return "at least 1";
    return std::nullopt;
}

std::optional<unsigned long> readNumber(const std::string& text) {
    // invalid_argument (no digits, empty text) and out_of_range (past unsigned long long) both
    // derive from logic_error, so both end in nothing.
    try {
        std::size_t used = 0;
        // Base 0 lets the prefix choose: "0x1F" reads as 31, and a leading 0 means octal, so "010"
        // reads as 8.
        const unsigned long long n = std::stoull(text, &used, 0);
        // used == size refuses trailing text such as "12x"; stoull would accept "-1" by wrapping
        // it, so a leading '-' is refused; anything above 0xFFFFFFFF is refused, so the value fits
        // in 32 bits.
        if (used == text.size() && n <= 0xFFFFFFFFull && text[0] != '-')
            return static_cast<unsigned long>(n);
    } catch (const std::logic_error&) {
    }
    return std::nullopt;
}

Config parseConfig(const std::string& text) {
    // section names the record that key = value lines fill; before the first header it is None.
    enum class Section { None, Slot, Fault, Adapter } section = Section::None;
    Config config;
    std::istringstream in(text);
    std::string raw;
    int line = 0, sectionLine = 0;
    // Checks the section being closed; it runs before each new header and once at the end. The
    // open record is the last one of its kind, since each header appends its record. Nothing is
    // checked while section is None.
    auto finishSection = [&]() {
        if (section == Section::Slot)
            checkSlot(config.slots.back(), sectionLine);
        if (section == Section::Fault && config.faults.back().function.empty())
            throw ConfigError(sectionLine, "a fault needs a function");
        if (section == Section::Adapter && config.adapter->module.empty())
            throw ConfigError(sectionLine, "an adapter needs a module");
    };
    while (std::getline(in, raw)) {
        ++line;
        const std::string content = trim(stripComment(raw));
        if (content.empty())
            continue;
        // The whole trimmed line is compared, so "[ slot ]" or "[slot] x" is an unknown section.
        if (content.front() == '[') {
            finishSection();
            sectionLine = line;
            if (content == "[slot]") {
                section = Section::Slot;
                config.slots.emplace_back();
                // The default description numbers slots from 0 in file order; a description key
                // replaces it.
                config.slots.back().description =
                    "Kestrova reader " + std::to_string(config.slots.size() - 1);
            } else if (content == "[fault]") {
                section = Section::Fault;
                config.faults.emplace_back();
            } else if (content == "[adapter]") {
                if (config.adapter)
                    throw ConfigError(line, "only one [adapter] section");
                section = Section::Adapter;
                config.adapter.emplace();
            } else {
                throw ConfigError(line, "unknown section " + content);
            }
            continue;
        }
        // The first '=' splits the line, so a value may hold '=': "env = A=B" gives the key "env"
        // and the value "A=B".
        const auto eq = content.find('=');
        if (eq == std::string::npos)
            throw ConfigError(line, "expected key = value");
        const std::string key = trim(content.substr(0, eq));
        const std::string value = trim(content.substr(eq + 1));
        bool known = true;
        switch (section) {
        case Section::Slot: {
            SlotConfig& slot = config.slots.back();
            // A key given twice in one section keeps its last value.
            if (key == "description")
                slot.description = value;
            else if (key == "present")
                slot.present = parseBool(value, line);
            else if (key == "label")
                slot.label = value;
            else if (key == "serial")
                slot.serial = value;
            else if (key == "pin")
                slot.pin = value;
            else if (key == "so-pin")
                slot.soPin = value;
            else if (key == "pin-tries")
                slot.pinTries = parseNumber(value, line);
            else if (key == "protected-path")
                slot.protectedPath = parseBool(value, line);
            else if (key == "keypad-input")
                slot.keypadInput = value;
            else if (key == "keypad-new-pin")
                slot.keypadNewPin = value;
            else
                known = false;
            break;
        }
        case Section::Fault: {
            FaultRule& fault = config.faults.back();
            if (key == "function")
                fault.function = value;
            else if (key == "call")
                fault.call = parseNumber(value, line);
            else if (key == "rv")
                fault.rv = parseNumber(value, line);
            else
                known = false;
            break;
        }
        case Section::Adapter:
            if (key == "module") {
                config.adapter->module = value;
            } else if (key == "env") {
                // Split again at the first '=': "PATH=/a=b" gives the name "PATH" and the value
                // "/a=b"; "=x" with no name and "x" with no '=' are refused.
                const auto sep = value.find('=');
                if (sep == std::string::npos || sep == 0)
                    throw ConfigError(line, "expected env = NAME=VALUE");
                config.adapter->env.emplace_back(value.substr(0, sep), value.substr(sep + 1));
            } else {
                known = false;
            }
            break;
        case Section::None:
            throw ConfigError(line, "a setting before the first section");
        }
        if (!known)
            throw ConfigError(line, "unknown key '" + key + "'");
    }
    // Closes the last section, which no following header has checked.
    finishSection();
    return config;
}

namespace {

// "key = value"; a value that starts with '#' follows the '=' directly, where it cannot be read
// as a comment.
std::string setting(const std::string& key, const std::string& value) {
    // rfind('#', 0) == 0 tests whether the value starts with '#'. Example: the value "#abc" gives
    // "pin =#abc"; on reading, that '#' follows '=' and not a blank, so stripComment keeps it and
    // trim leaves "#abc".
    return key + (value.rfind('#', 0) == 0 ? " =" : " = ") + value + "\n";
}

} // namespace

std::string formatConfig(const Config& config) {
    std::ostringstream out;
    for (const SlotConfig& slot : config.slots) {
        out << "[slot]\n";
        out << setting("description", slot.description);
        // present, pin-tries and protected-path are always written; an empty label or serial and
        // unset optional values are left out.
        out << "present = " << (slot.present ? "yes" : "no") << "\n";
        if (!slot.label.empty())
            out << setting("label", slot.label);
        if (!slot.serial.empty())
            out << setting("serial", slot.serial);
        if (slot.pin)
            out << setting("pin", *slot.pin);
        if (slot.soPin)
            out << setting("so-pin", *slot.soPin);
        out << "pin-tries = " << slot.pinTries << "\n";
        out << "protected-path = " << (slot.protectedPath ? "yes" : "no") << "\n";
        if (slot.keypadInput)
            out << setting("keypad-input", *slot.keypadInput);
        if (slot.keypadNewPin)
            out << setting("keypad-new-pin", *slot.keypadNewPin);
        out << "\n";
    }
    // rv is written in hex after "0x", which readNumber reads back; std::dec restores decimal for
    // the next fault's call count.
    for (const FaultRule& fault : config.faults)
        out << "[fault]\n"
            << setting("function", fault.function) << "call = " << fault.call << "\nrv = 0x"
            << std::hex << fault.rv << std::dec << "\n\n";
    if (config.adapter) {
        out << "[adapter]\n" << setting("module", config.adapter->module);
        for (const auto& [name, value] : config.adapter->env)
            out << setting("env", name + "=" + value);
    }
    return out.str();
}

} // namespace softtoken
