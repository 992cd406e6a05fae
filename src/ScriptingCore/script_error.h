/*
 * Exceptions whose text a browser bridge shows to the script; each owns its message, so what()
 * stays valid as long as the exception lives.
 */
#pragma once

#include <exception>
#include <string>

namespace FB {

// A failure that a browser bridge turns into a script exception carrying what().
class script_error : public std::exception {
public:
    explicit script_error(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class invalid_arguments : public script_error {
public:
    // Generic text for a bad call when the thrower gives no detail.
    invalid_arguments() : script_error("Invalid Arguments") {}
    explicit invalid_arguments(std::string message) : script_error(std::move(message)) {}
};

class invalid_member : public script_error {
public:
    // A name of "sign" gives "The specified member does not exist: sign".
    explicit invalid_member(const std::string& name)
        : script_error("The specified member does not exist: " + name) {}
};

class object_invalidated : public script_error {
public:
    object_invalidated() : script_error("This object is no longer valid") {}
};

} // namespace FB
