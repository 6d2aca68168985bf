// Helpers shared by the native test files.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace orvix::native {

// The what() of the Error that call() throws, for a test to compare the
// exact message; "no exception" when it returns. An exception of another
// type escapes to the test and fails it.
template <typename Error, typename Call>
std::string thrown_message(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const Error& error) {
        return error.what();
    }
    return "no exception";
}

template <typename Call>
std::string runtime_message(Call&& call) {
    return thrown_message<std::runtime_error>(std::forward<Call>(call));
}

template <typename Call>
std::string invalid_argument_message(Call&& call) {
    return thrown_message<std::invalid_argument>(std::forward<Call>(call));
}

}  // namespace orvix::native
