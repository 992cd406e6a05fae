/*
 * Converts script values between the scripting core's variant and NPAPI's NPVariant. fromNPVariant
 * switches on the NPVariant's tag. toNPVariant looks up the variant's exact held type in a table
 * built once and applies its translation. Lists and maps recurse through toNPVariant for each
 * item, and scripting objects become retained NPObjects: the page's own object when it came from
 * the page, otherwise the host's wrapper. Strings and objects allocated through the host belong to
 * the result, which the receiver releases, as listTo and mapTo do for each item.
 */
#include "NpapiVariant.h"

#include "HeldTypeTable.h"
#include "NPObjectAPI.h"
#include "NpapiBrowserHost.h"
#include "SecureWipe.h"
#include "Utf.h"

#include <cstring>
#include <functional>
#include <string>

namespace FB::Npapi {

namespace {

using Host = std::shared_ptr<NpapiBrowserHost>;
using Translation = std::function<void(const Host&, const variant&, NPVariant&)>;

// Allocates length + 1 bytes from the browser's allocator and copies the terminating NUL too,
// while the NPString length excludes it: "ab" takes 3 bytes with length 2. On allocation failure
// result keeps what the caller set, void from toNPVariant.
void stringTo(const Host& host, const std::string& text, NPVariant& result) {
    const auto length = static_cast<uint32_t>(text.size());
    auto* buffer = static_cast<NPUTF8*>(host->MemAlloc(length + 1));
    if (!buffer)
        return;
    std::memcpy(buffer, text.c_str(), length + 1);
    STRINGN_TO_NPVARIANT(buffer, length, result);
}

// A null object becomes the script's null, never an object tag with a null pointer.
void objectTo(NPObject* object, NPVariant& result) {
    if (object)
        OBJECT_TO_NPVARIANT(object, result);
    else
        NULL_TO_NPVARIANT(result);
}

void apiTo(const Host& host, const JSAPIPtr& api, NPVariant& result) {
    if (!api) {
        NULL_TO_NPVARIANT(result);
        return;
    }
    // An object that came from the page goes back as its own NPObject, retained, rather than
    // wrapped a second time.
    if (const auto page = std::dynamic_pointer_cast<NPObjectAPI>(api)) {
        objectTo(host->RetainObject(page->GetNPObject()), result);
        return;
    }
    objectTo(host->GetJSAPIWrapper(api), result);
}

template <class T> Translation asInt() {
    return [](const Host&, const variant& v, NPVariant& r) {
        // Used for the types passed to script as Int32.
        INT32_TO_NPVARIANT(static_cast<int>(*v.get_if<T>()), r);
    };
}

// Used for unsigned int and the 64-bit types, which go to script as decimal text, so 4294967295u
// becomes "4294967295" instead of a clipped or rounded number.
template <class T> Translation asDecimal() {
    return [](const Host& host, const variant& v, NPVariant& r) {
        stringTo(host, std::to_string(*v.get_if<T>()), r);
    };
}

template <class T> Translation asDouble() {
    return [](const Host&, const variant& v, NPVariant& r) {
        DOUBLE_TO_NPVARIANT(static_cast<double>(*v.get_if<T>()), r);
    };
}

// The array is filled by calling its own push for each item, so the list's order is kept; if
// CreateArray fails, result stays void.
void listTo(const Host& host, const variant& v, NPVariant& result) {
    NPObject* array = host->CreateArray();
    if (!array)
        return;
    const NPIdentifier push = host->GetStringIdentifier("push");
    for (const variant& item : *v.get_if<VariantList>()) {
        // Both start void so that releasing them is valid even when conversion or push leaves them
        // unset.
        NPVariant value, ignored;
        VOID_TO_NPVARIANT(value);
        VOID_TO_NPVARIANT(ignored);
        toNPVariant(host, item, value);
        host->Invoke(array, push, &value, 1, &ignored);
        host->ReleaseVariantValue(&value);
        host->ReleaseVariantValue(&ignored);
    }
    OBJECT_TO_NPVARIANT(array, result);
}

// Each entry becomes a property named by its key; if CreateMap fails, result stays void.
void mapTo(const Host& host, const variant& v, NPVariant& result) {
    NPObject* object = host->CreateMap();
    if (!object)
        return;
    for (const auto& [name, item] : *v.get_if<VariantMap>()) {
        NPVariant value;
        VOID_TO_NPVARIANT(value);
        toNPVariant(host, item, value);
        host->SetProperty(object, host->GetStringIdentifier(name), &value);
        host->ReleaseVariantValue(&value);
    }
    OBJECT_TO_NPVARIANT(object, result);
}

const HeldTypeTable<Translation>& translations() {
    // Built on first use; C++ makes the initialisation of this function-local static run once even
    // with concurrent callers. Lookup is by exact held type, so a type not added here converts to
    // undefined.
    static const HeldTypeTable<Translation> table = [] {
        HeldTypeTable<Translation> t;
        t.add<bool>([](const Host&, const variant& v, NPVariant& r) {
            BOOLEAN_TO_NPVARIANT(*v.get_if<bool>(), r);
        });
        t.add<char>(asInt<char>());
        t.add<unsigned char>(asInt<unsigned char>());
        t.add<short>(asInt<short>());
        t.add<unsigned short>(asInt<unsigned short>());
        t.add<int>(asInt<int>());
        t.add<long>(asInt<long>());
        t.add<unsigned int>(asDecimal<unsigned int>());
        t.add<unsigned long>(asDecimal<unsigned long>());
        t.add<long long>(asDecimal<long long>());
        t.add<unsigned long long>(asDecimal<unsigned long long>());
        t.add<float>(asDouble<float>());
        t.add<double>(asDouble<double>());
        t.add<std::string>([](const Host& host, const variant& v, NPVariant& r) {
            stringTo(host, *v.get_if<std::string>(), r);
        });
        t.add<std::wstring>([](const Host& host, const variant& v, NPVariant& r) {
            stringTo(host, wideToUtf8(*v.get_if<std::wstring>()), r);
        });
        t.add<variant_detail::null>(
            [](const Host&, const variant&, NPVariant& r) { NULL_TO_NPVARIANT(r); });
        t.add<variant_detail::empty>(
            [](const Host&, const variant&, NPVariant& r) { VOID_TO_NPVARIANT(r); });
        t.add<VariantList>(listTo);
        t.add<VariantMap>(mapTo);
        t.add<JSAPIPtr>([](const Host& host, const variant& v, NPVariant& r) {
            apiTo(host, *v.get_if<JSAPIPtr>(), r);
        });
        t.add<JSAPIWeakPtr>([](const Host& host, const variant& v, NPVariant& r) {
            apiTo(host, v.get_if<JSAPIWeakPtr>()->lock(), r);
        });
        t.add<JSObjectPtr>([](const Host& host, const variant& v, NPVariant& r) {
            apiTo(host, *v.get_if<JSObjectPtr>(), r);
        });
        return t;
    }();
    return table;
}

} // namespace

// Int32 becomes int and Double double; an object is retained and wrapped so that the variant holds
// its own reference. A null object gives null, and Void or an unknown tag gives an empty variant,
// the script's undefined.
variant fromNPVariant(const Host& host, const NPVariant& value) {
    switch (value.type) {
    case NPVariantType_Null:
        return variant(variant_detail::null());
    case NPVariantType_Bool:
        return variant(NPVARIANT_TO_BOOLEAN(value));
    case NPVariantType_Int32:
        return variant(static_cast<int>(NPVARIANT_TO_INT32(value)));
    case NPVariantType_Double:
        return variant(NPVARIANT_TO_DOUBLE(value));
    case NPVariantType_String: {
        // The page's text may be a secret. A long text moves into the variant; a short one (a
        // PIN) is copied by the move, and what stays in the string's own buffer is wiped.
        const NPString& text = NPVARIANT_TO_STRING(value);
        std::string copy(text.UTF8Characters, text.UTF8Length);
        variant converted(std::move(copy));
        // The whole capacity is wiped, not just size, because after the move size is zero while a
        // short text may still sit in the string's inline buffer.
        secureWipe(copy.data(), copy.capacity());
        return converted;
    }
    case NPVariantType_Object:
        if (NPObject* object = NPVARIANT_TO_OBJECT(value))
            return variant(
                JSObjectPtr(std::make_shared<NPObjectAPI>(host->RetainObject(object), host)));
        return variant(variant_detail::null());
    case NPVariantType_Void:
        break;
    }
    return variant();
}

void toNPVariant(const Host& host, const variant& value, NPVariant& result) {
    // Void first, so an unknown type or a failed allocation leaves the result undefined.
    VOID_TO_NPVARIANT(result);
    if (const Translation* translation = translations().Find(value))
        (*translation)(host, value, result);
}

} // namespace FB::Npapi
