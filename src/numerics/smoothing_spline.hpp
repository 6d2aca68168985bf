// Natural cubic smoothing spline by Reinsch's algorithm.
#pragma once

#include <vector>

namespace orvix::native {

// Fits g to the points (x(i), y(i)), minimising
//     sum (y(i) - g(x(i)))^2 + p * integral of g''(u)^2 du
// over natural cubic splines with knots x (unit weights). p = 0 gives the
// natural interpolating spline; a larger p a smoother curve. x and y are in
// the caller's units.
//
// The constructor takes n >= 1 finite, strictly increasing knots, n finite
// values and a finite p >= 0, and throws std::invalid_argument otherwise. The
// fit solves the pentadiagonal system (R + p Q^T Q) gamma = Q^T y for the
// interior second derivatives with a banded Cholesky factorisation; a pivot
// that is not a positive finite number, or a fit that overflows (a knot
// spacing whose square overflows included), throws std::runtime_error.
// Nothing changes after construction.
class CubicSmoothingSpline {
public:
    CubicSmoothingSpline(std::vector<double> x, std::vector<double> y, double p);

    // The spline's value at a finite `target`; the fitted end values outside
    // [x(0), x(n - 1)] (constant continuation). A non-finite target throws
    // std::invalid_argument.
    double evaluate(double target) const;

    const std::vector<double>& get_knots() const { return x_; }
    // Fitted values at the knots.
    const std::vector<double>& get_y_hat() const { return y_hat_; }
    // Second derivatives at the knots; the two ends are 0.
    const std::vector<double>& get_M() const { return M_; }

private:
    void fit();

    std::vector<double> x_;
    std::vector<double> y_;
    double p_;
    std::vector<double> h_;
    std::vector<double> y_hat_;
    std::vector<double> M_;
};

}  // namespace orvix::native
