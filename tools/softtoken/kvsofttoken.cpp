// kvsofttoken: sets up and inspects the software token's state directory.

#include "Config.h"
#include "Files.h"
#include "ObjectRules.h"
#include "Store.h"

#include <ContainerLabel.h>
#include <Pkcs11Gost.h>
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace softtoken;

namespace {

// Printed for --help and after every usage error. parseArguments checks options against the
// commands table below, not against this text.
const char usage[] =
    "usage: kvsofttoken [--dir D] init --serial S --label L --pin P|--no-pin [--so-pin P]\n"
    "                                  [--slot N [--replace]] [--protected-path] [--pin-tries N]\n"
    "       kvsofttoken [--dir D] keygen --serial S --id NAME --label L\n"
    "                                    --key gost2001|gost2012-256|gost2012-512 [--set X]\n"
    "       kvsofttoken [--dir D] list\n"
    "       kvsofttoken [--dir D] remove --slot N\n"
    "       kvsofttoken [--dir D] insert --slot N\n"
    "       kvsofttoken [--dir D] check\n"
    "       kvsofttoken --help\n"
    "\n"
    "init adds a token in a new slot (--slot N: that new slot), or with --slot N --replace\n"
    "starts slot N's token anew. The directory is D, else $KVSOFTTOKEN_DIR, else .kvsofttoken in\n"
    "the home of the user running the tool: run it as the user who runs the browser.\n";

// The highest slot number init takes.
constexpr std::size_t kLastSlot = 255;

// Bad usage: exit status 2, the message and then the usage on standard error.
struct UsageError {
    // Printed after "kvsofttoken: " and followed by the usage.
    std::string message;
};

// The options of each command: those that take a value, and flags.
struct Command {
    const char* name;
    // Options that take the next word as their value.
    std::vector<std::string> values;
    // Options that stand alone; they are stored with an empty value.
    std::vector<std::string> flags;
};

// parseArguments accepts a word without a leading '-' only if it names an entry here, and after
// that only the options listed for that entry.
const Command commands[] = {
    {"init",
     {"--serial", "--label", "--pin", "--so-pin", "--slot", "--pin-tries"},
     {"--no-pin", "--replace", "--protected-path"}},
    {"keygen", {"--serial", "--id", "--label", "--key", "--set"}, {}},
    {"list", {}, {}},
    {"remove", {"--slot"}, {}},
    {"insert", {"--slot"}, {}},
    {"check", {}, {}},
};

struct Arguments {
    bool help = false;
    std::string command;
    std::map<std::string, std::string> options; // a flag maps to ""

    // Also true for flags, which are stored with an empty string.
    bool has(const std::string& name) const { return options.count(name) > 0; }

    std::optional<std::string> value(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end())
            return std::nullopt;
        return it->second;
    }

    std::string required(const std::string& name) const {
        if (const auto v = value(name))
            return *v;
        // The message names the command, for example "init needs --serial".
        throw UsageError{command + " needs " + name};
    }

    // A number as the configuration writes them, decimal or 0x hexadecimal.
    unsigned long number(const std::string& name, unsigned long fallback) const {
        const auto text = value(name);
        if (!text)
            return fallback;
        // "10" and "0xA" both give 10. When the option was not given at all, fallback is returned
        // instead.
        if (const auto n = readNumber(*text))
            return *n;
        throw UsageError{name + ": expected a number, got '" + *text + "'"};
    }
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The command comes first or after --dir D; each option belongs to the command given.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    // argv[0] is the program's name and is left out.
    std::vector<std::string> words(argv + 1, argv + argc);
    // --help or -h anywhere overrides every other word, even an unknown command or option.
    if (std::any_of(words.begin(), words.end(),
                    [](const std::string& w) { return w == "--help" || w == "-h"; })) {
        args.help = true;
        return args;
    }
    const Command* command = nullptr;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Option values are consumed below when their option is read, so they never reach this
        // test for a command name.
        if (word.rfind("-", 0) != 0) {
            if (command)
                throw UsageError{"one command at a time: '" + args.command + "' and '" + word +
                                 "'"};
            for (const Command& c : commands)
                if (word == c.name)
                    command = &c;
            if (!command)
                throw UsageError{"unknown command '" + word + "'"};
            args.command = word;
            continue;
        }
        // Options are matched against the command already seen, so "--serial S init" is refused.
        // Only --dir is allowed before the command.
        const bool flag = command && contains(command->flags, word);
        if (!flag && word != "--dir" && !(command && contains(command->values, word)))
            throw UsageError{command ? args.command + " takes no option " + word
                                     : "the command comes before its option " + word};
        // A repeated option is refused instead of overwriting the first value.
        if (args.has(word))
            throw UsageError{word + " given twice"};
        if (flag) {
            args.options[word] = "";
            continue;
        }
        // A value option given as the last word has nothing to take.
        if (i + 1 >= words.size())
            throw UsageError{word + " needs a value"};
        // The next word becomes the value even if it starts with '-', as in "--pin -1", and is
        // skipped as a word.
        args.options[word] = words[++i];
    }
    // "--dir D" with nothing else ends here.
    if (!command)
        throw UsageError{"no command"};
    return args;
}

// A value of an option that breaks the rule the configuration holds that value to.
void keepRule(const std::string& option, const std::optional<std::string>& broken) {
    if (broken)
        throw UsageError{option + ": " + *broken};
}

// The configuration (none: no slots); a damaged one is named by its path and line.
Config loadConfig(const Store& store) {
    try {
        // A missing configuration parses as empty text, which gives a Config with no slots.
        return parseConfig(store.readConfig().value_or(std::string()));
    } catch (const ConfigError& e) {
        // ConfigError holds the line number, which is put after the file's path in the message.
        throw std::runtime_error(store.configPath().u8string() + " line " +
                                 std::to_string(e.line()) + ": " + e.reason());
    }
}

void saveConfig(const Store& store, const Config& config) {
    // Checked before it is written: the module ignores a file it cannot read.
    const std::string text = formatConfig(config);
    try {
        // Formatting and then parsing again checks the round trip; if parseConfig rejects the
        // text, nothing is written and the old file stays.
        parseConfig(text);
    } catch (const ConfigError& e) {
        throw std::runtime_error("the values given do not fit kvsofttoken.conf: " + e.reason());
    }
    store.writeConfig(text);
}

int init(const Store& store, const Arguments& args) {
    // A missing --serial or --label is reported before any other check.
    const std::string serial = args.required("--serial"), label = args.required("--label");
    const auto pin = args.value("--pin"), soPin = args.value("--so-pin");
    if (pin && args.has("--no-pin"))
        throw UsageError{"--pin and --no-pin exclude each other"};
    if (!pin && !args.has("--no-pin"))
        throw UsageError{"init needs --pin P, or --no-pin for a token without a user PIN"};
    if (args.has("--replace") && !args.has("--slot"))
        throw UsageError{"--replace needs --slot N, the slot whose token it replaces"};
    // Every value is checked against the configuration's rules before the configuration is loaded,
    // so bad input leaves the disk untouched.
    keepRule("--serial", serialRuleBroken(serial));
    keepRule("--label", labelRuleBroken(label));
    for (const auto& [option, value] : {std::pair{"--pin", pin}, std::pair{"--so-pin", soPin}})
        if (value)
            keepRule(option, pinRuleBroken(*value));
    // Three tries when --pin-tries is not given.
    const unsigned long pinTries = args.number("--pin-tries", 3);
    keepRule("--pin-tries", pinTriesRuleBroken(pinTries));

    Config config = loadConfig(store);
    const std::size_t count = config.slots.size();
    // Without --slot, index equals count, which means a new slot at the end.
    const std::size_t index = args.has("--slot") ? args.number("--slot", 0) : count;
    // The readers between the last one and a new one are made empty: a slot number far beyond
    // them would make readers by the million.
    if (index > kLastSlot)
        throw UsageError{"--slot: 0 to " + std::to_string(kLastSlot)};
    // With --replace, index must name an existing slot; without it, index must be count or beyond.
    if (args.has("--replace") && index >= count)
        throw std::runtime_error("no slot " + std::to_string(index) + " to replace (" +
                                 (count ? "slots 0 to " + std::to_string(count - 1) : "no slots") +
                                 ")");
    if (!args.has("--replace") && index < count)
        throw std::runtime_error("slot " + std::to_string(index) + " exists: --slot " +
                                 std::to_string(index) + " --replace starts its token anew");
    // The replaced slot may keep its own serial, but no other slot may have it, because the two
    // would share one token file.
    for (std::size_t i = 0; i < count; ++i)
        if (i != index && config.slots[i].serial == serial)
            throw std::runtime_error("serial " + serial + " is in use by slot " +
                                     std::to_string(i) + ": give another serial, or --slot " +
                                     std::to_string(i) + " --replace to start that token anew");
    // Pads the list with readers that have no token, each described by its position. With 2 slots
    // and --slot 4, slots 2, 3 and 4 are added and then slot 4 gets the token.
    while (config.slots.size() <= index) {
        config.slots.emplace_back();
        config.slots.back().present = false;
        config.slots.back().description =
            "Kestrova reader " + std::to_string(config.slots.size() - 1);
    }
    SlotConfig& slot = config.slots[index];
    slot.present = true;
    slot.serial = serial;
    slot.label = label;
    // Without --pin, pin stays empty, which gives a token without a user PIN.
    slot.pin = pin;
    slot.soPin = soPin;
    slot.protectedPath = args.has("--protected-path");
    slot.pinTries = pinTries;
    // Simulated keypad entries set earlier for this slot are cleared, so the new token starts
    // without them.
    slot.keypadInput.reset();
    slot.keypadNewPin.reset();
    // The configuration is saved first and the token file is started empty afterwards; a failed
    // reset is reported with the token file's path.
    saveConfig(store, config);
    if (store.reset(slot.serial) != CKR_OK)
        throw std::runtime_error("cannot write " + store.tokenPath(slot.serial).u8string());
    std::cout << "slot " << index << ": token '" << slot.label << "' serial " << slot.serial
              << (pin ? "" : ", no user PIN") << " initialised\n";
    return 0;
}

int setPresence(const Store& store, const Arguments& args, bool present) {
    // Only checks that --slot was given; the value is read with number below.
    args.required("--slot");
    Config config = loadConfig(store);
    const unsigned long index = args.number("--slot", 0);
    // remove and insert only change present on an existing slot and leave the token file as it is.
    if (index >= config.slots.size())
        throw std::runtime_error("no slot " + std::to_string(index));
    config.slots[index].present = present;
    saveConfig(store, config);
    return 0;
}

// The parameter sets by letter: the CryptoPro sets for 2001 keys, TC26's for 2012 keys.
struct KeyChoice {
    const char* key;
    char letter;
    gost::ParamSet2012 set;
};

// For each --key, the letters --set accepts and the set used for each. The letters also make up
// the error's list, for example "ABC" for gost2001.
const KeyChoice keyChoices[] = {
    {"gost2001", 'A', gost::ParamSet2012::B256},
    {"gost2001", 'B', gost::ParamSet2012::C256},
    {"gost2001", 'C', gost::ParamSet2012::D256},
    {"gost2012-256", 'A', gost::ParamSet2012::A256},
    {"gost2012-256", 'B', gost::ParamSet2012::B256},
    {"gost2012-256", 'C', gost::ParamSet2012::C256},
    {"gost2012-256", 'D', gost::ParamSet2012::D256},
    {"gost2012-512", 'A', gost::ParamSet2012::A512},
    {"gost2012-512", 'B', gost::ParamSet2012::B512},
    {"gost2012-512", 'C', gost::ParamSet2012::C512},
};

// A key pair written straight into the token's file, as a token object pair that signs and
// derives: the public key public, the private key private and sensitive.
int keygen(const Store& store, const Arguments& args) {
    const std::string serial = args.required("--serial"), id = args.required("--id"),
                      label = args.required("--label"), key = args.required("--key");
    // --set defaults to A, which every key in the table has.
    const std::string letter = args.value("--set").value_or("A");
    const KeyChoice* choice = nullptr;
    std::string letters;
    for (const KeyChoice& c : keyChoices) {
        if (key != c.key)
            continue;
        letters += c.letter;
        // A --set longer than one character matches no letter and is refused below.
        if (letter.size() == 1 && letter[0] == c.letter)
            choice = &c;
    }
    // letters stays empty only when --key matches no row of the table.
    if (letters.empty())
        throw UsageError{"--key: gost2001, gost2012-256 or gost2012-512"};
    if (!choice)
        throw UsageError{"--set: one of " + letters + " for " + key};
    const bool is2001 = key == "gost2001";
    std::size_t length;
    // 2001 keys take their parameter OID from cryptoProOidOf, other keys from oidOf; both calls
    // put the OID's byte count in length.
    const std::uint8_t* oid =
        is2001 ? gost::cryptoProOidOf(choice->set, length) : gost::oidOf(choice->set, length);

    // Both objects get the same label, id and parameters; below, keys[0] is made non-private as
    // the public key.
    std::vector<Object> keys(2);
    for (Object& object : keys) {
        object.setFlag(CKA_TOKEN, true);
        object.setBytes(CKA_LABEL, Bytes(label.begin(), label.end()));
        object.setBytes(CKA_ID, Bytes(id.begin(), id.end()));
        object.setBytes(CKA_GOSTR3410_PARAMS, Bytes(oid, oid + length));
        object.setFlag(CKA_DERIVE, true);
    }
    keys[0].setFlag(CKA_PRIVATE, false);
    // gost2012-512 uses the 512-bit generation mechanism; gost2001 and gost2012-256 share the
    // other one.
    const CK_MECHANISM_TYPE mechanism =
        key == "gost2012-512" ? CKM_GOSTR3410_512_KEY_PAIR_GEN : CKM_GOSTR3410_KEY_PAIR_GEN;
    if (generateKeyPairObjects(keys[0], keys[1], mechanism) != CKR_OK)
        throw std::runtime_error("cannot generate the key pair");
    // The serial is checked only after the keys are generated; an unknown serial stops here,
    // before any token file is written.
    const Config config = loadConfig(store);
    if (std::none_of(config.slots.begin(), config.slots.end(),
                     [&](const SlotConfig& slot) { return slot.serial == serial; }))
        throw std::runtime_error("no token with serial " + serial);
    // addTokenObjects numbers the objects under the store's exclusive lock, so the handles printed
    // below are the ones written.
    const CK_RV rv = store.update(serial, [&](TokenFile& file) {
        addTokenObjects(file, keys);
        return CKR_OK;
    });
    if (rv != CKR_OK)
        throw std::runtime_error("cannot write " + store.tokenPath(serial).u8string());
    std::cout << "token " << serial << ": " << key << " key pair, set " << letter << ", id '" << id
              << "': objects " << keys[0].handle << " and " << keys[1].handle << "\n";
    return 0;
}

// Uppercase, two digits per byte: {0x0A, 0xFF} gives "0AFF", and no bytes give an empty string.
std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string className(CK_ULONG objectClass) {
    switch (objectClass) {
    case CKO_DATA:
        return "data";
    case CKO_CERTIFICATE:
        return "certificate";
    case CKO_PUBLIC_KEY:
        return "public-key";
    case CKO_PRIVATE_KEY:
        return "private-key";
    case CKO_SECRET_KEY:
        return "secret-key";
    default:
        // A class without a name is printed as its number in decimal.
        return "class-" + std::to_string(objectClass);
    }
}

// " gost2001", " gost2012-256" or " gost2012-512" for a GOST key, nothing for other objects.
std::string keyKind(const Object& object) {
    // An object without GOST key parameters gets no kind.
    const auto key = keyParametersOf(object);
    if (!key)
        return "";
    switch (key->algorithm) {
    case KeyAlgorithm::Gost2001:
        return " gost2001";
    case KeyAlgorithm::Gost2012_256:
        return " gost2012-256";
    // Any algorithm other than the two above is printed as gost2012-512.
    default:
        return " gost2012-512";
    }
}

// The plug-in's containers among the token's objects, in the order of their first object: each
// name (the CKA_ID) with the kinds of its objects.
void listContainers(const TokenFile& file) {
    std::vector<std::pair<std::string, std::string>> containers;
    for (const Object& object : file.objects) {
        const Bytes* label = object.find(CKA_LABEL);
        // Only objects whose label equals kvwContainerLabel belong to a container; the others
        // appear only in the plain object list.
        if (!label || std::string(label->begin(), label->end()) != kvwContainerLabel)
            continue;
        const Bytes* id = object.find(CKA_ID);
        const std::string name = id ? std::string(id->begin(), id->end()) : std::string();
        // A linear search keeps containers in the order their first object appears.
        auto it = std::find_if(containers.begin(), containers.end(),
                               [&](const auto& c) { return c.first == name; });
        if (it == containers.end())
            it = containers.insert(containers.end(), {name, std::string()});
        // Kinds are joined with ", ", for example "public-key gost2012-256, private-key
        // gost2012-256".
        it->second += (it->second.empty() ? "" : ", ") + className(object.number(CKA_CLASS)) +
                      keyKind(object);
    }
    for (const auto& [name, kinds] : containers)
        std::cout << "  container '" << name << "': " << kinds << "\n";
}

int list(const Store& store) {
    const Config config = loadConfig(store);
    for (std::size_t i = 0; i < config.slots.size(); ++i) {
        const SlotConfig& slot = config.slots[i];
        std::cout << "slot " << i << " (" << slot.description << "): ";
        // A slot without a token has no file to read.
        if (!slot.present) {
            std::cout << "no token\n";
            continue;
        }
        std::cout << "token '" << slot.label << "' serial " << slot.serial
                  << (slot.protectedPath ? ", protected authentication path" : "") << "\n";
        TokenFile file;
        std::string problem;
        // One unreadable token file stops the whole listing with its path and the parse problem.
        if (store.read(slot.serial, file, &problem) != CKR_OK)
            throw std::runtime_error(store.tokenPath(slot.serial).u8string() + ": " + problem);
        // "no user PIN" is printed only when neither the configuration nor the file has one,
        // because a PIN from either applies.
        if (!slot.pin && !file.pin)
            std::cout << "  no user PIN\n";
        std::cout << "  wrong PINs: " << file.pinFailures << " of " << slot.pinTries << "\n";
        // The SO counter is shown only when an SO PIN exists in the configuration or the file.
        if (slot.soPin || file.soPin)
            std::cout << "  wrong SO PINs: " << file.soPinFailures << " of " << slot.pinTries
                      << "\n";
        else
            std::cout << "  no SO PIN\n";
        listContainers(file);
        for (const Object& object : file.objects) {
            const Bytes* label = object.find(CKA_LABEL);
            const Bytes* id = object.find(CKA_ID);
            std::cout << "  object " << object.handle << ": " << className(object.number(CKA_CLASS))
                      << keyKind(object) << (object.isPrivate() ? " private" : "") << " label '"
                      << (label ? std::string(label->begin(), label->end()) : std::string())
                      << "' id " << (id ? hex(*id) : std::string()) << "\n";
        }
    }
    return 0;
}

// The configuration, then every token file of the directory (whether a slot names its serial or
// not), each read as the module reads it. Exit status 1 when any is damaged.
int check(const Store& store) {
    int status = 0;
    try {
        // Only whether it parses matters here; the Config itself is dropped.
        loadConfig(store);
        std::cout << store.configPath().u8string()
                  << (std::filesystem::exists(store.configPath())
                          ? ": ok\n"
                          : ": none, so the module has no slots\n");
    } catch (const std::runtime_error& e) {
        std::cerr << e.what() << "\n";
        status = 1;
    }
    // Token files are found by their names on disk, so a file that no slot names is still checked.
    for (const std::string& serial : store.serialsOnDisk()) {
        TokenFile file;
        std::string problem;
        const std::string path = store.tokenPath(serial).u8string();
        if (store.read(serial, file, &problem) == CKR_OK) {
            std::cout << path << ": ok, " << file.objects.size() << " objects\n";
        } else {
            std::cerr << path << ": " << problem << "\n";
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Arguments args = parseArguments(argc, argv);
        if (args.help) {
            std::cout << usage;
            return 0;
        }
        const auto dir = args.value("--dir");
        // --dir takes the place of stateDirectory(), and its text is read as UTF-8.
        const Store store(dir ? std::filesystem::u8path(*dir) : stateDirectory());
        if (args.command == "init")
            return init(store, args);
        if (args.command == "keygen")
            return keygen(store, args);
        if (args.command == "list")
            return list(store);
        if (args.command == "remove")
            return setPresence(store, args, false);
        if (args.command == "insert")
            return setPresence(store, args, true);
        // parseArguments accepts only the table's commands, so check is the only one left here.
        return check(store);
    } catch (const UsageError& e) {
        // Usage errors exit with 2 and print the usage; every other failure exits with 1 and
        // prints only its message.
        std::cerr << "kvsofttoken: " << e.message << "\n" << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kvsofttoken: " << e.what() << "\n";
        return 1;
    }
}
