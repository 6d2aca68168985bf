#include "numerics/smoothing_spline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace orvix::native {

namespace {

// evaluate() scales each interval's curvature term by the square of its
// spacing; where that square overflows (or the spacing itself does), every
// target inside the interval would come out NaN or infinite.
void require_evaluable_spacings(const std::vector<double>& h) {
    for (const double spacing : h) {
        if (!std::isfinite(spacing * spacing)) {
            throw std::runtime_error("CubicSmoothingSpline: fit is not finite");
        }
    }
}

// A pivot must be a positive finite number. An infinite one (entries that
// overflowed for an extreme p or tiny spacings) would pass a plain "> 0"
// test and make every later quotient by it vanish, silently turning the
// smoothing into interpolation; a NaN one fails either way.
double checked_pivot(double pivot) {
    if (!(pivot > 0.0) || !std::isfinite(pivot)) {
        throw std::runtime_error("CubicSmoothingSpline Cholesky: system is not positive-definite");
    }
    return pivot;
}

}  // namespace

CubicSmoothingSpline::CubicSmoothingSpline(std::vector<double> x, std::vector<double> y, double p)
    : x_(std::move(x)), y_(std::move(y)), p_(p) {
    if (x_.empty() || x_.size() != y_.size()) {
        throw std::invalid_argument("CubicSmoothingSpline: x and y must have the same non-zero length");
    }
    if (!std::isfinite(p_) || p_ < 0.0) {
        throw std::invalid_argument("CubicSmoothingSpline: p must be finite and non-negative");
    }
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) {
            throw std::invalid_argument("CubicSmoothingSpline: x and y values must be finite");
        }
        if (i > 0 && x_[i] <= x_[i - 1]) {
            throw std::invalid_argument("CubicSmoothingSpline: x values must be strictly increasing");
        }
    }
    fit();
}

void CubicSmoothingSpline::fit() {
    const std::size_t n = x_.size();
    const double p = p_;
    const std::vector<double>& x = x_;
    const std::vector<double>& y = y_;
    std::vector<double>& h = h_;

    h.resize(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
    }
    if (n < 3) {
        y_hat_ = y;
        M_.assign(n, 0.0);
        require_evaluable_spacings(h);
        return;
    }

    // The band of A = R + p Q^T Q (diagonal, first and second upper
    // diagonals) and b = Q^T y, written term for term in the order the
    // results are defined with.
    const std::size_t m = n - 2;
    std::vector<double> a0(m), a1(m, 0.0), a2(m, 0.0), b(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double inner = 1.0 / h[i + 1] + 1.0 / h[i];
        a0[i] = (h[i + 1] + h[i]) / 3.0 +
                ((inner * inner + 1.0 / (h[i] * h[i])) + 1.0 / (h[i + 1] * h[i + 1])) * p;
        if (i + 1 < m) {
            a1[i] = h[i + 1] / 6.0 + (((2.0 / h[i + 1] + 1.0 / h[i]) + 1.0 / h[i + 2]) * (-1.0 / h[i + 1])) * p;
        }
        if (i + 2 < m) {
            a2[i] = (1.0 / (h[i + 2] * h[i + 1])) * p;
        }
        b[i] = (y[i] / h[i] - (1.0 / h[i + 1] + 1.0 / h[i]) * y[i + 1]) + y[i + 2] / h[i + 1];
    }

    // Banded Cholesky A = L L^T: d(j) = L(j, j), l1(j) = L(j + 1, j),
    // l2(j) = L(j + 2, j).
    std::vector<double> d(m), l1(m, 0.0), l2(m, 0.0);
    d[0] = std::sqrt(checked_pivot(a0[0]));
    if (m > 1) {
        l1[0] = a1[0] / d[0];
    }
    if (m > 2) {
        l2[0] = a2[0] / d[0];
    }
    if (m > 1) {
        d[1] = std::sqrt(checked_pivot(a0[1] - l1[0] * l1[0]));
    }
    if (m > 2) {
        l1[1] = (a1[1] - l2[0] * l1[0]) / d[1];
    }
    if (m > 3) {
        l2[1] = a2[1] / d[1];
    }
    for (std::size_t j = 2; j < m; ++j) {
        d[j] = std::sqrt(checked_pivot((a0[j] - l1[j - 1] * l1[j - 1]) - l2[j - 2] * l2[j - 2]));
        if (j + 1 < m) {
            l1[j] = (a1[j] - l2[j - 1] * l1[j - 1]) / d[j];
        }
        if (j + 2 < m) {
            l2[j] = a2[j] / d[j];
        }
    }

    std::vector<double> z(m);
    z[0] = b[0] / d[0];
    if (m > 1) {
        z[1] = (b[1] - l1[0] * z[0]) / d[1];
    }
    for (std::size_t k = 2; k < m; ++k) {
        z[k] = ((b[k] - l1[k - 1] * z[k - 1]) - l2[k - 2] * z[k - 2]) / d[k];
    }

    std::vector<double> gamma(m);
    gamma[m - 1] = z[m - 1] / d[m - 1];
    if (m > 1) {
        gamma[m - 2] = (z[m - 2] - l1[m - 2] * gamma[m - 1]) / d[m - 2];
    }
    for (std::size_t step = 3; step <= m; ++step) {
        const std::size_t k = m - step;
        gamma[k] = ((z[k] - l1[k] * gamma[k + 1]) - l2[k] * gamma[k + 2]) / d[k];
    }

    M_.assign(n, 0.0);
    for (std::size_t k = 0; k < m; ++k) {
        M_[k + 1] = gamma[k];
    }

    // y_hat = y - p Q gamma; row j of Q gamma has only the terms whose gamma
    // index is interior, combined in the order of the full three-term row.
    y_hat_ = y;
    for (std::size_t j = 0; j < n; ++j) {
        double q_gamma = 0.0;
        bool started = false;
        if (j >= 2 && j - 2 < m) {
            q_gamma = gamma[j - 2] / h[j - 1];
            started = true;
        }
        if (j >= 1 && j - 1 < m) {
            const double term = (1.0 / h[j] + 1.0 / h[j - 1]) * gamma[j - 1];
            q_gamma = started ? q_gamma - term : -term;
            started = true;
        }
        if (j < m) {
            const double term = gamma[j] / h[j];
            q_gamma = started ? q_gamma + term : term;
        }
        y_hat_[j] = y_hat_[j] - q_gamma * p;
    }

    // A positive-definite band does not keep b = Q^T y or the solution in
    // range: values near the top of the double range over tiny spacings
    // overflow there and would leave infinite second derivatives and NaN
    // fitted values behind a successful construction.
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isfinite(M_[j]) || !std::isfinite(y_hat_[j])) {
            throw std::runtime_error("CubicSmoothingSpline: fit is not finite");
        }
    }
    require_evaluable_spacings(h);
}

double CubicSmoothingSpline::evaluate(double target) const {
    if (!std::isfinite(target)) {
        throw std::invalid_argument("CubicSmoothingSpline: target must be finite");
    }
    const std::size_t n = x_.size();
    if (target <= x_[0]) {
        return y_hat_[0];
    }
    if (target >= x_[n - 1]) {
        return y_hat_[n - 1];
    }
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), target) - x_.begin());
    const double hh = h_[i - 1];
    const double d = (target - x_[i - 1]) / hh;
    const double e = (x_[i] - target) / hh;
    return (((d * d * d - d) * M_[i] + (e * e * e - e) * M_[i - 1]) * (hh * hh)) / 6.0 +
           (d * y_hat_[i] + e * y_hat_[i - 1]);
}

}  // namespace orvix::native
