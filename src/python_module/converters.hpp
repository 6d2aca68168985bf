// Shared converters between nested Python sequences and flat native storage.
//
// Input converters run with the interpreter lock held, use only the length
// and index protocols, and build every shape message from the caller's label.
// Output converters build new lists and tuples; every large result is filled
// through `build_list` / `build_tuple`, with the cyclic collector paused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "numerics/mat3.hpp"
#include "python_module/pybind_common.hpp"

namespace orvix::native {

// Row-major table: entry (i, j) at i * width + j.
struct DoubleMatrix {
    std::vector<double> values;
    std::size_t rows = 0;
    std::size_t width = 0;
};

// Outer-major table: entry (i, j, k) at (i * middle + j) * inner + k.
struct DoubleCube {
    std::vector<double> values;
    std::size_t outer = 0;
    std::size_t middle = 0;
    std::size_t inner = 0;
};

// Pauses CPython's cyclic garbage collector while a large result is filled
// under the interpreter lock. Each new list or tuple is tracked by the
// collector, and with a million of them it runs again and again over objects
// that cannot be garbage yet; the result is the same either way, only the
// time differs. The guard restores the state it found, on every path: a
// caller that had disabled the collector keeps it disabled. Nothing that runs
// Python code may be called while it is paused.
class CollectorPause {
public:
    CollectorPause() noexcept : was_enabled_(PyGC_Disable() != 0) {}
    ~CollectorPause() {
        if (was_enabled_) {
            PyGC_Enable();
        }
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    bool was_enabled_;
};

namespace detail {

template <typename T>
py::object result_item(T&& value) {
    if constexpr (std::is_base_of_v<py::handle, std::decay_t<T>>) {
        return py::reinterpret_borrow<py::object>(value);
    } else {
        return py::cast(std::forward<T>(value));
    }
}

// Fills a new list or tuple of `count` slots; `set_item` is PyList_SET_ITEM
// or PyTuple_SET_ITEM, which steal the reference.
template <typename Sequence, typename MakeItem, typename SetItem>
Sequence build_sequence(std::size_t count, MakeItem& make_item, SetItem set_item) {
    CollectorPause pause;
    Sequence out(count);
    for (std::size_t i = 0; i < count; ++i) {
        py::object item = result_item(make_item(i));
        set_item(out.ptr(), static_cast<Py_ssize_t>(i), item.release().ptr());
    }
    return out;
}

}  // namespace detail

// A new list of `count` items, item i being `make_item(i)` (any pybind11
// object or value convertible by py::cast), filled with the collector paused.
// A throw part-way leaves no half-built list behind (its unset slots are
// NULL, which the list's deallocation skips).
template <typename MakeItem>
py::list build_list(std::size_t count, MakeItem&& make_item) {
    return detail::build_sequence<py::list>(count, make_item, [](PyObject* list, Py_ssize_t i, PyObject* item) {
        PyList_SET_ITEM(list, i, item);
    });
}

// The tuple form of `build_list`.
template <typename MakeItem>
py::tuple build_tuple(std::size_t count, MakeItem&& make_item) {
    return detail::build_sequence<py::tuple>(count, make_item, [](PyObject* tuple, Py_ssize_t i, PyObject* item) {
        PyTuple_SET_ITEM(tuple, i, item);
    });
}

// A value that pybind11's own caster for T turns into Python objects, with the
// collector paused while it does. The generated signature names T exactly as
// the plain return type would.
template <typename T>
struct CollectorPausedResult {
    T value;
};

std::vector<double> sequence_to_double_vector(py::handle seq, const char* label);
std::vector<std::int32_t> sequence_to_int_vector(py::handle seq);
// References to every item, taken before any of them is read: reading an
// item's attributes may run Python code that changes the sequence.
std::vector<py::object> sequence_to_object_vector(py::handle seq);
DoubleMatrix sequence_to_double_matrix(py::handle seq, const char* label);
DoubleCube sequence_to_double_cube(py::handle seq, const char* label);
void sequence_to_mat3(py::handle seq, Mat3& out);

py::list rows_to_nested_list(const double* values, std::size_t rows, std::size_t width);
py::list doubles_to_list(const double* values, std::size_t count);
py::tuple doubles_to_tuple(const double* values, std::size_t count);
py::list double_vector_to_list(const std::vector<double>& values);
py::tuple double_vector_to_tuple(const std::vector<double>& values);
// Three row tuples of three floats.
py::tuple mat3_to_tuple(const Mat3& m);

}  // namespace orvix::native

namespace pybind11::detail {

template <typename T>
struct type_caster<orvix::native::CollectorPausedResult<T>> {
    using inner_caster = make_caster<T>;
    static constexpr auto name = inner_caster::name;

    template <typename Result>
    static handle cast(Result&& src, return_value_policy policy, handle parent) {
        orvix::native::CollectorPause pause;
        return inner_caster::cast(std::forward<Result>(src).value, policy, parent);
    }
};

}  // namespace pybind11::detail
