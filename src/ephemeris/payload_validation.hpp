// Checks of Chebyshev payloads and type-13 state tables given to evaluators.
// Every message is the caller's class name followed by a suffix beginning with
// a colon, so the refusal names the class that was being built.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvix::native {

// init: start of the first record, seconds past J2000 TDB; interval: record
// length, seconds; coefficients: record x component x coefficient values.
// Throws std::invalid_argument, checking in this order: finite init and
// interval > 0; at most six components; non-zero counts whose product fits in
// 64 bits; coefficient count equal to that product; finite coefficients.
void validate_chebyshev_payload(double init, double interval, std::size_t record_count,
                                std::size_t component_count, std::size_t coefficient_count,
                                const std::vector<double>& coefficients, const std::string& class_name);

// epochs: N Julian dates TDB; states: 6 x N component-major values; window:
// states per interpolation. Throws std::invalid_argument, checking in this
// order: window in [1, N]; six state rows per epoch; finite, strictly
// increasing epochs; finite states.
void validate_type13_states(const std::vector<double>& epochs, const std::vector<double>& states,
                            std::size_t window, const std::string& class_name);

}  // namespace orvix::native
