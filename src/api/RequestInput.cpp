/*
 * Reads a page's subject and extensions into a RequestInput. A subject given as text goes to
 * der::nameFromText. A list goes through attributeOf, item by item, and then to
 * der::nameFromPairs. Extensions are read member by member into der::RequestedExtensions. Every
 * subject failure is -23 and every extension failure is -24, whatever part is wrong.
 */
#include "RequestInput.h"

#include "Certificate.h"
#include "Exception.h"
#include "OidTable.h"
#include "PageValue.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t badSubject = -23;
constexpr std::int32_t badExtension = -24;

// Every failure reports the same context, readRequestInput, whichever helper raised it.
template <class T> T converted(const FB::variant& value, std::int32_t failure) {
    return pageValue<T>(value, failure, "readRequestInput");
}

// A list is always read as a pair. An object is read as {type, value} only when it has "type", so
// {type: "CN"} without a value fails with -23. An object without "type" falls through to the list
// reading below, where it must convert to a list.
std::pair<std::string, std::string> attributeOf(const FB::variant& item) {
    // A page object may be either form: a {type, value} object names its type.
    if (!item.holds<FB::VariantList>()) {
        const FB::VariantMap object = converted<FB::VariantMap>(item, badSubject);
        const auto type = object.find("type");
        if (type != object.end()) {
            const auto value = object.find("value");
            if (value == object.end())
                throw Exception(badSubject, "readRequestInput");
            return {converted<std::string>(type->second, badSubject),
                    converted<std::string>(value->second, badSubject)};
        }
    }
    const FB::VariantList pair = converted<FB::VariantList>(item, badSubject);
    // Exactly two items are needed: ["CN", "Ivanov"] gives the pair {"CN", "Ivanov"}, and a third
    // item fails.
    if (pair.size() != 2)
        throw Exception(badSubject, "readRequestInput");
    return {converted<std::string>(pair[0], badSubject),
            converted<std::string>(pair[1], badSubject)};
}

der::Name subjectOf(const FB::variant& subject) {
    der::Name name;
    der::Error error;
    if (subject.holds<std::string>()) {
        error = der::nameFromText(subject.convert_to<std::string>(), name);
    } else {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const FB::variant& item : converted<FB::VariantList>(subject, badSubject))
            pairs.push_back(attributeOf(item));
        error = der::nameFromPairs(pairs, name);
    }
    // A subject that parses but holds no RDN, such as "" or [], is still refused.
    if (error != der::Error::None || name.rdns.empty())
        throw Exception(badSubject, "readRequestInput");
    return name;
}

// Each item must be text, and the first that is not fails the whole list with -24.
std::vector<std::string> textList(const FB::variant& value) {
    std::vector<std::string> texts;
    for (const FB::variant& item : converted<FB::VariantList>(value, badExtension))
        texts.push_back(converted<std::string>(item, badExtension));
    return texts;
}

// A known name ("clientAuth") stands for its identifier; other text must be dotted.
std::vector<std::string> identifiers(const FB::variant& value) {
    std::vector<std::string> oids = textList(value);
    // A name that der::oidByName knows is replaced by its identifier. Other text is kept as it is
    // and is not checked here.
    for (std::string& oid : oids)
        if (const std::string named = der::oidByName(oid); !named.empty())
            oid = named;
    return oids;
}

// A name's bit is its index in der::kKeyUsageNames, so the names at indexes 0 and 2 give 5. Order
// does not matter and a repeated name sets the same bit again, but one unknown name fails with
// -24.
unsigned keyUsageBits(const FB::variant& value) {
    unsigned bits = 0;
    for (const std::string& name : textList(value)) {
        unsigned bit = 0;
        while (bit < std::size(der::kKeyUsageNames) && name != der::kKeyUsageNames[bit])
            ++bit;
        if (bit == std::size(der::kKeyUsageNames))
            throw Exception(badExtension, "readRequestInput");
        bits |= 1u << bit;
    }
    return bits;
}

der::RequestedExtensions extensionsOf(const FB::variant& extensions) {
    der::RequestedExtensions out;
    // Members the page leaves out keep the defaults of der::RequestedExtensions.
    for (const auto& [name, value] : converted<FB::VariantMap>(extensions, badExtension)) {
        if (name == "keyUsage")
            out.keyUsage = keyUsageBits(value);
        else if (name == "extendedKeyUsage")
            out.extendedKeyUsage = identifiers(value);
        else if (name == "certificatePolicies")
            out.certificatePolicies = identifiers(value);
        else if (name == "subjectSignTool")
            out.subjectSignTool = converted<std::string>(value, badExtension);
        else
            throw Exception(badExtension, "readRequestInput");
    }
    return out;
}

} // namespace

RequestInput readRequestInput(const FB::variant& subject,
                              const std::optional<FB::variant>& extensions) {
    RequestInput input;
    // The subject is read first, so when both are wrong the page gets -23.
    input.subject = subjectOf(subject);
    if (extensions && !extensions->is_null() && !extensions->is_empty())
        input.extensions = extensionsOf(*extensions);
    return input;
}
