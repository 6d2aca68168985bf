// One-dimensional solvers over scalar objectives of time: Brent's bracketing
// root finder, Brent's parabolic/golden-section minimiser, a safeguarded
// Newton iteration, and fixed-step scans that refine every sign change and
// every strict local extremum.
//
// The evaluation schedule of each solver is part of its contract (searches
// budget their evaluator calls by it). All are stateless and reentrant: the
// searches call them with the interpreter lock released, so an objective
// built there must not touch Python. An exception thrown by the objective
// leaves the solver at once, unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orvix::native {

using ScalarObjective = std::function<double(double)>;

// A root of f in the bracket [a, b] (either order); tol serves both for |f|
// and for the bracket width. Stops early, with the same result, once no
// double lies strictly between the ends. Calls f at most max_iter + 2 times. Throws
// std::runtime_error "brent_root: root not bracketed" when f(a) * f(b) > 0.
double brent_root(ScalarObjective f, double a, double b, double tol, std::int32_t max_iter);

// The abscissa of a minimum of f in [a, b], bracket taken in the order given.
// One evaluation to start plus one per iteration; no minimum step.
double brent_minimize(ScalarObjective f, double a, double b, double tol, std::int32_t max_iter);

// A root of f in [a, b], df being its derivative; Newton steps that would
// leave the bracket or not halve it become bisections. Throws
// std::runtime_error "newton_safe: root not bracketed" when no end nor the
// midpoint is within tol of a root and f(a) * f(b) > 0.
double newton_safe(ScalarObjective f, ScalarObjective df, double a, double b, double tol, std::int32_t max_iter);

// Roots of f in [a, b], in increasing order: a scan with step dt, each sign
// change refined by brent_root (100 iterations). A root lying exactly on an
// interior grid point is reported once. Throws std::invalid_argument before
// any evaluation for non-finite a or b, or a dt that is not finite, not
// positive, or too small to advance the scan anywhere in [a, b].
std::vector<double> find_roots(ScalarObjective f, double a, double b, double dt, double tol);

// Abscissae of the strict local minima and maxima of f sampled on the grid
// a, a + dt, ... up to b, each refined by brent_minimize (100 iterations) on
// its two neighbouring grid steps, in increasing order. Same argument checks
// as find_roots.
std::vector<double> find_extrema(ScalarObjective f, double a, double b, double dt, double tol);

}  // namespace orvix::native
