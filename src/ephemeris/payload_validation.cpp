/*
 * Refuses Chebyshev payloads and type-13 tables whose sizes, ordering or values break the
 * evaluators' layout rules. Each failure throws through refuse. The checks run in a fixed order,
 * so the first broken rule decides the message.
 */
#include "ephemeris/payload_validation.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace orvix::native {
namespace {

// Being [[noreturn]], refuse can end an if branch without a following return.
[[noreturn]] void refuse(const std::string& class_name, const char* suffix) {
    throw std::invalid_argument(class_name + suffix);
}

// a * b, or false when the product does not fit in an unsigned 64-bit integer.
bool multiply_within_u64(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    // Dividing instead of multiplying detects overflow without wrapping. With a = b = 2^32, max /
    // a is 2^32 - 1, which is less than b, so the result is false. a = 0 skips the test and gives
    // 0.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return false;
    }
    product = a * b;
    return true;
}

}  // namespace

void validate_chebyshev_payload(double init, double interval, std::size_t record_count,
                                std::size_t component_count, std::size_t coefficient_count,
                                const std::vector<double>& coefficients, const std::string& class_name) {
    // !(interval > 0.0) refuses zero and negative lengths; the evaluator divides by interval.
    if (!std::isfinite(init) || !std::isfinite(interval) || !(interval > 0.0)) {
        refuse(class_name, ": init and interval must be finite with interval > 0");
    }
    // The evaluator writes one series into each element of the six-value StateVessel.
    if (component_count > 6) {
        refuse(class_name, ": component count exceeds the six-value result vessel");
    }
    std::uint64_t per_record = 0;
    std::uint64_t total = 0;
    // Zero counts are refused before the products, so a zero factor can never hide an overflow in
    // the other one.
    if (record_count == 0 || component_count == 0 || coefficient_count == 0 ||
        !multiply_within_u64(component_count, coefficient_count, per_record) ||
        !multiply_within_u64(record_count, per_record, total)) {
        refuse(class_name, ": invalid payload dimensions");
    }
    if (coefficients.size() != total) {
        refuse(class_name, ": coefficient payload size does not match dimensions");
    }
    // A non-finite coefficient would make its record's evaluated series non-finite.
    for (const double value : coefficients) {
        if (!std::isfinite(value)) {
            refuse(class_name, ": coefficients must be finite");
        }
    }
}

void validate_type13_states(const std::vector<double>& epochs, const std::vector<double>& states,
                            std::size_t window, const std::string& class_name) {
    const std::size_t epoch_count = epochs.size();
    if (epoch_count == 0 || window == 0 || window > epoch_count) {
        refuse(class_name, ": window must be in [1, epoch_count]");
    }
    // epoch_count <= max / 6 always holds for a vector of doubles, so the
    // product cannot wrap; the division form keeps that visible.
    if (states.size() / 6 != epoch_count || states.size() % 6 != 0) {
        refuse(class_name, ": states must contain six rows per epoch");
    }
    for (std::size_t i = 0; i < epoch_count; ++i) {
        // The negated comparison refuses equal neighbours as well as NaN, which never compares
        // greater.
        if (!std::isfinite(epochs[i]) || (i > 0 && !(epochs[i] > epochs[i - 1]))) {
            refuse(class_name, ": epochs must be finite and strictly increasing");
        }
    }
    for (const double value : states) {
        if (!std::isfinite(value)) {
            refuse(class_name, ": states must be finite");
        }
    }
}

}  // namespace orvix::native
