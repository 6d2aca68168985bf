// Shared converters between nested Python sequences and flat native storage.
//
// Input converters run with the interpreter lock held, use only the length
// and index protocols, and build every shape message from the caller's label.
// Output converters build new lists and tuples; every result is built
// through the result builder below (`build_list`, `build_tuple`,
// `result_tuple`, `PythonResult`), with the cyclic collector paused and every
// allocation checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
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

// The result builder. Every Python object of a result is created through it,
// and every creation is checked: a failed allocation leaves MemoryError set,
// which is thrown as py::error_already_set and reaches the caller unchanged.
// (The binding library's own object constructors replace a pending error with
// RuntimeError, and its container casters store a failed item or report it as
// a TypeError.)
namespace detail {

// A new reference from the C API; NULL throws the error it set.
template <typename Object = py::object>
Object steal_checked(PyObject* object) {
    if (object == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<Object>(object);
}

template <typename T>
struct is_list_like : std::false_type {};
template <typename T>
struct is_list_like<std::vector<T>> : std::true_type {};
template <typename T, std::size_t N>
struct is_list_like<std::array<T, N>> : std::true_type {};

template <typename T>
struct is_tuple_like : std::false_type {};
template <typename... T>
struct is_tuple_like<std::tuple<T...>> : std::true_type {};
template <typename A, typename B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename Sequence>
Sequence new_sequence(std::size_t count);

template <typename Sequence, typename MakeItem, typename SetItem>
Sequence build_sequence(std::size_t count, MakeItem& make_item, SetItem set_item);

}  // namespace detail

// The Python form of one native value: numbers, booleans and texts as new
// Python values, vectors and arrays as lists, pairs and tuples as tuples, an
// empty optional as None, objects of the binding library kept as they are,
// and instances of registered classes through the binding library's caster.
// The forms are the binding library's own, so a result reads the same
// whichever way it was built.
template <typename T>
py::object result_item(T&& value);

// A new list of `count` items, item i being `result_item(make_item(i))`,
// filled with the collector paused. A throw part-way leaves no half-built
// list behind (its unset slots are NULL, which the list's deallocation skips).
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

// A tuple of the given items, each through `result_item`, in order; typed as
// the binding library's make_tuple, so a signature reads the same.
template <typename... Items>
py::typing::Tuple<Items...> result_tuple(Items&&... items) {
    py::tuple out = detail::new_sequence<py::tuple>(sizeof...(Items));
    Py_ssize_t slot = 0;
    (PyTuple_SET_ITEM(out.ptr(), slot++, result_item(std::forward<Items>(items)).release().ptr()), ...);
    return out;
}

py::dict new_result_dict();
// dict[key] = result_item(value).
template <typename T>
void set_result_entry(py::dict& dict, const char* key, T&& value) {
    const py::object item = result_item(std::forward<T>(value));
    if (PyDict_SetItemString(dict.ptr(), key, item.ptr()) != 0) {
        throw py::error_already_set();
    }
}
py::bytes result_bytes(const std::string& value);

template <typename T>
py::object result_item(T&& value) {
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_base_of_v<py::handle, Value>) {
        if (!value) {
            throw py::error_already_set();
        }
        if constexpr (std::is_lvalue_reference_v<T>) {
            return py::reinterpret_borrow<py::object>(value);
        } else {
            return py::object(std::move(value));
        }
    } else if constexpr (std::is_same_v<Value, bool>) {
        return py::reinterpret_borrow<py::object>(value ? Py_True : Py_False);
    } else if constexpr (std::is_floating_point_v<Value>) {
        return detail::steal_checked(PyFloat_FromDouble(static_cast<double>(value)));
    } else if constexpr (std::is_integral_v<Value> && std::is_signed_v<Value>) {
        return detail::steal_checked(PyLong_FromLongLong(static_cast<long long>(value)));
    } else if constexpr (std::is_integral_v<Value>) {
        return detail::steal_checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value)));
    } else if constexpr (std::is_same_v<Value, std::string>) {
        return detail::steal_checked(
            PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), nullptr));
    } else if constexpr (detail::is_list_like<Value>::value) {
        return build_list(value.size(), [&value](std::size_t i) -> const auto& { return value[i]; });
    } else if constexpr (detail::is_tuple_like<Value>::value) {
        return std::apply([](const auto&... items) { return result_tuple(items...); }, value);
    } else if constexpr (detail::is_optional<Value>::value) {
        return value ? result_item(*value) : py::none();
    } else {
        py::object object = py::cast(std::forward<T>(value));
        if (!object) {
            throw py::error_already_set();
        }
        return object;
    }
}

namespace detail {

template <typename Sequence>
Sequence new_sequence(std::size_t count) {
    const auto size = static_cast<Py_ssize_t>(count);
    if constexpr (std::is_same_v<Sequence, py::tuple>) {
        return steal_checked<py::tuple>(PyTuple_New(size));
    } else {
        return steal_checked<py::list>(PyList_New(size));
    }
}

// `set_item` is PyList_SET_ITEM or PyTuple_SET_ITEM, which steal the
// reference.
template <typename Sequence, typename MakeItem, typename SetItem>
Sequence build_sequence(std::size_t count, MakeItem& make_item, SetItem set_item) {
    CollectorPause pause;
    Sequence out = new_sequence<Sequence>(count);
    for (std::size_t i = 0; i < count; ++i) {
        py::object item = result_item(make_item(i));
        set_item(out.ptr(), static_cast<Py_ssize_t>(i), item.release().ptr());
    }
    return out;
}

}  // namespace detail

// Instances of the module's classes are created by the binding library, which
// uses the type's allocation without checking it. After this call a failed
// allocation of an instance of `type` throws the pending MemoryError as
// py::error_already_set, which reaches the caller unchanged; an instance that
// Python itself creates (calling the class) gets the error back as NULL, as
// the interpreter expects. Types that are not the binding library's classes
// are left as they are.
void check_instance_allocation(py::handle type);

// A native value returned from a binding and turned into Python objects by
// the result builder, with the collector paused while it does. The generated
// signature names T exactly as the plain return type would.
template <typename T>
struct PythonResult {
    T value;
};

// A native function or const member function bound with its result going
// through the result builder; the arguments, and so the generated signature,
// are the function's own.
template <typename Result, typename... Args>
auto returning_python_result(Result (*function)(Args...)) {
    return [function](Args... args) {
        return PythonResult<std::decay_t<Result>>{function(std::forward<Args>(args)...)};
    };
}

template <typename Result, typename Class, typename... Args>
auto returning_python_result(Result (Class::*method)(Args...) const) {
    return [method](const Class& self, Args... args) {
        return PythonResult<std::decay_t<Result>>{(self.*method)(std::forward<Args>(args)...)};
    };
}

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
struct type_caster<orvix::native::PythonResult<T>> {
    static constexpr auto name = make_caster<T>::name;

    template <typename Result>
    static handle cast(Result&& src, return_value_policy, handle) {
        orvix::native::CollectorPause pause;
        return orvix::native::result_item(std::forward<Result>(src).value).release();
    }
};

}  // namespace pybind11::detail
