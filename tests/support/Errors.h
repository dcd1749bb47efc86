#pragma once

// The message of an exception a call throws, for tests that compare messages exactly.

#include <exception>
#include <functional>
#include <string>

namespace testsupport {

/// What `action` throws as a `TError` (its what()), or "(no error)" when it returns normally.
/// Exceptions of other types pass on.
template <class TError = std::exception> std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TError& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace testsupport
