#pragma once

#include "Exception.h"
#include "variant.h"

#include <cstdint>
#include <exception>

// A page's value as the type a member needs, read on the browser's thread (a page object can be
// read only there); a value of another kind fails with the member's code for that argument.
template <class T>
T pageValue(const FB::variant& value, std::int32_t failure, const char* context) {
    try {
        return value.convert_to<T>();
    } catch (const std::exception&) {
        throw Exception(failure, context);
    }
}
