#include "numerics/solvers.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvix::native {

namespace {

constexpr std::int32_t kRefinementIterations = 100;

// Distance from x to the next double above it.
double gap_above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()) - x; }

// The scans step by repeated addition of dt; a step that rounds away at some
// grid point would repeat that point forever (with the interpreter lock
// released, in a search). The gap above a point is largest at the ends of
// [a, b], and a step of more than half that gap always advances, ties included.
void require_scan_arguments(const char* operation, double a, double b, double dt) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        throw std::invalid_argument(std::string(operation) + ": a and b must be finite");
    }
    if (!std::isfinite(dt) || !(dt > 0.0)) {
        throw std::invalid_argument(std::string(operation) + ": dt must be finite and positive");
    }
    const double twice_dt = dt + dt;
    if (!(gap_above(a) < twice_dt) || (b > a && !(gap_above(b) < twice_dt))) {
        throw std::invalid_argument(std::string(operation) + ": dt is too small to advance the scan");
    }
}

// True when no double lies strictly between a and b. From then on every
// step of brent_root lands on a or b again: the quarter point and the
// midpoint round into [a, b], and re-evaluating an end changes neither its
// value nor b. Abscissae of 2^1021 or more are left to the full schedule,
// where 3a + b or a + b could overflow and step outside the bracket.
bool bracket_collapsed(double a, double b) {
    constexpr double kLargest = 0x1p1021;
    if (!(std::fabs(a) < kLargest && std::fabs(b) < kLargest)) {
        return false;
    }
    const double low = a < b ? a : b;
    const double high = a < b ? b : a;
    return std::nextafter(low, std::numeric_limits<double>::infinity()) >= high;
}

bool lies_between(double value, double bound_one, double bound_two) {
    if (bound_one <= bound_two) {
        return bound_one <= value && value <= bound_two;
    }
    return bound_two <= value && value <= bound_one;
}

}  // namespace

double brent_root(ScalarObjective f, double a, double b, double tol, std::int32_t max_iter) {
    double fa = f(a);
    double fb = f(b);
    if (fa * fb > 0.0) {
        throw std::runtime_error("brent_root: root not bracketed");
    }
    if (std::fabs(fb) > std::fabs(fa)) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = a;
    double fc = fa;
    double d = 0.0;  // read only once the first iteration has set it
    bool bisected = true;
    for (std::int32_t iteration = 0; iteration < max_iter; ++iteration) {
        // Near JD 2.46e6 neighbouring doubles are 4.7e-10 d apart, so the
        // width test alone never holds there at tol 1e-12.
        if (std::fabs(fb) < tol || std::fabs(b - a) < tol || bracket_collapsed(a, b)) {
            break;
        }
        double s;
        if (fa != fc && fb != fc) {
            s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
                c * fa * fb / ((fc - fa) * (fc - fb));
        } else {
            s = b - fb * (b - a) / (fb - fa);
        }
        const double quarter_point = (3.0 * a + b) * 0.25;
        if (!lies_between(s, quarter_point, b) ||
            (bisected && std::fabs(s - b) >= std::fabs(b - c) * 0.5) ||
            (!bisected && std::fabs(s - b) >= std::fabs(c - d) * 0.5) || (bisected && std::fabs(b - c) < tol) ||
            (!bisected && std::fabs(c - d) < tol)) {
            s = (a + b) * 0.5;
            bisected = true;
        } else {
            bisected = false;
        }
        const double fs = f(s);
        d = c;
        c = b;
        fc = fb;
        if (fa * fs < 0.0) {
            b = s;
            fb = fs;
        } else {
            a = s;
            fa = fs;
        }
        if (std::fabs(fb) > std::fabs(fa)) {
            std::swap(a, b);
            std::swap(fa, fb);
        }
    }
    return b;
}

double brent_minimize(ScalarObjective f, double a, double b, double tol, std::int32_t max_iter) {
    const double golden = (3.0 - std::sqrt(5.0)) / 2.0;
    double x = a + golden * (b - a);
    double w = x;
    double v = x;
    double fx = f(x);
    double fw = fx;
    double fv = fx;
    double d = 0.0;
    double e = 0.0;
    for (std::int32_t iteration = 0; iteration < max_iter; ++iteration) {
        const double xm = (a + b) * 0.5;
        const double tol1 = tol * std::fabs(x) + tol / 10.0;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - xm) <= tol2 - (b - a) * 0.5) {
            break;
        }
        bool parabolic = false;
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) {
                p = -p;
            }
            q = std::fabs(q);
            const bool rejected = std::fabs(p) >= std::fabs(0.5 * q * e) || p <= q * (a - x) || p >= q * (b - x);
            if (!rejected) {
                parabolic = true;
                e = d;
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) {
                    d = xm - x >= 0.0 ? tol1 : -tol1;
                }
            }
        }
        if (!parabolic) {
            e = x >= xm ? a - x : b - x;
            d = golden * e;
        }
        const double u = x + d;
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x) {
                a = x;
            } else {
                b = x;
            }
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x) {
                a = u;
            } else {
                b = u;
            }
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}

double newton_safe(ScalarObjective f, ScalarObjective df, double a, double b, double tol, std::int32_t max_iter) {
    double fa = f(a);
    const double fb = f(b);
    double x = (a + b) * 0.5;
    double fx = f(x);
    if (std::fabs(fa) < tol) {
        return a;
    }
    if (std::fabs(fb) < tol) {
        return b;
    }
    if (std::fabs(fx) < tol) {
        return x;
    }
    if (fa * fb > 0.0) {
        throw std::runtime_error("newton_safe: root not bracketed");
    }
    for (std::int32_t iteration = 0; iteration < max_iter; ++iteration) {
        fx = f(x);
        const double dfx = df(x);
        if (std::fabs(dfx) < tol || ((x - b) * dfx - fx) * ((x - a) * dfx - fx) > 0.0 ||
            std::fabs(2.0 * fx) > std::fabs((b - a) * dfx)) {
            x = a + (b - a) * 0.5;
            if (x == a) {
                break;
            }
        } else {
            x = x - fx / dfx;
        }
        if (std::fabs(b - a) < tol) {
            break;
        }
        const double f_new = f(x);
        if ((f_new < 0.0 && fa < 0.0) || (f_new > 0.0 && fa > 0.0)) {
            a = x;
            fa = f_new;
        } else {
            b = x;
        }
    }
    return x;
}

std::vector<double> find_roots(ScalarObjective f, double a, double b, double dt, double tol) {
    require_scan_arguments("find_roots", a, b, dt);
    std::vector<double> roots;
    double fa = f(a);
    while (b > a) {
        const double x1 = b < a + dt ? b : a + dt;
        const double y1 = f(x1);
        if (fa * y1 <= 0.0) {
            const double root = brent_root(f, a, x1, tol, kRefinementIterations);
            // A zero exactly on an interior grid point passes the sign test of
            // the step before it and of this one; report it once.
            const bool repeated = fa == 0.0 && !roots.empty() && roots.back() == root;
            if (!repeated) {
                roots.push_back(root);
            }
        }
        a = x1;
        fa = y1;
    }
    return roots;
}

std::vector<double> find_extrema(ScalarObjective f, double a, double b, double dt, double tol) {
    require_scan_arguments("find_extrema", a, b, dt);
    std::vector<double> extrema;
    if (b < (dt + dt) + a) {
        return extrema;
    }
    double x0 = a;
    double y0 = f(a);
    double x1 = a + dt;
    double y1 = f(x1);
    double x2 = (dt + dt) + a;
    const ScalarObjective negated = [&f](double t) { return -f(t); };
    while (x2 <= b) {
        const double y2 = f(x2);
        if (y0 > y1 && y2 > y1) {
            extrema.push_back(brent_minimize(f, x0, x2, tol, kRefinementIterations));
        }
        if (y1 > y0 && y1 > y2) {
            extrema.push_back(brent_minimize(negated, x0, x2, tol, kRefinementIterations));
        }
        x0 = x1;
        y0 = y1;
        x1 = x2;
        y1 = y2;
        x2 = x2 + dt;
    }
    return extrema;
}

}  // namespace orvix::native
