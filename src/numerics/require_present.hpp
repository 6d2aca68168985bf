// Refusal of an empty shared pointer (None from Python for an evaluator or a
// kernel handle) before anything dereferences it.
#pragma once

#include <memory>
#include <stdexcept>

namespace orvix::native {

template <typename T>
const std::shared_ptr<T>& require_present(const std::shared_ptr<T>& pointer, const char* message) {
    if (!pointer) {
        throw std::invalid_argument(message);
    }
    return pointer;
}

}  // namespace orvix::native
