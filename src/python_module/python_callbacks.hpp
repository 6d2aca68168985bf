// Python callables as the native callbacks of the solvers and the light-time
// iteration: std::function<double(double)> and std::function<Vec3(double)>.
//
// These two conversions replace the binding library's generic std::function
// conversion so that every touch of the held callable (each call, the
// conversions of its argument and result, every copy and release) is a
// Python step that survives CPython ending the thread at interpreter exit.
// Everything else is as the generic conversion does it: any callable is
// accepted, None becomes an empty std::function (calling it throws
// std::bad_function_call), each call holds the interpreter lock, a result
// that does not convert is the binding library's cast error, and an
// exception raised by the callable reaches the caller unchanged. Signatures
// name the callback as the generic conversion names it. Unlike the generic
// conversion, a bound C++ function is called through Python like any other
// callable, and a vector result must be an instance of the bound Vec3 class
// (no conversion through another module's bindings).
//
// Included by pybind_common.hpp, so that every binding file sees these
// specialisations.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>

#include "numerics/vec3.hpp"

namespace orvix::native {

// A strong reference to a Python callable, called with one float.
class PythonCallable {
public:
    // Takes a reference to `callable`; the interpreter lock is held.
    explicit PythonCallable(PyObject* callable) noexcept;
    // Copying and releasing take the interpreter lock.
    PythonCallable(const PythonCallable& other) noexcept;
    PythonCallable(PythonCallable&& other) noexcept;
    PythonCallable& operator=(const PythonCallable&) = delete;
    PythonCallable& operator=(PythonCallable&&) = delete;
    ~PythonCallable();

protected:
    // The new reference that callable(argument) returns; the interpreter lock
    // is held. Throws pybind11::error_already_set when the callable raises.
    PyObject* call(double argument) const;

private:
    PyObject* callable_;
};

// The callable's result converted as the binding library converts a double
// (anything float() takes).
class PythonScalarCallback : public PythonCallable {
public:
    using PythonCallable::PythonCallable;
    double operator()(double argument) const;
};

// The callable's result, which must be an instance of the bound Vec3 class.
class PythonVectorCallback : public PythonCallable {
public:
    PythonVectorCallback(PyObject* callable, PyTypeObject* vec3_type) noexcept
        : PythonCallable(callable), vec3_type_(vec3_type) {}
    Vec3 operator()(double argument) const;

private:
    PyTypeObject* vec3_type_;  // borrowed: bound classes live as long as the module
};

// The argument conversion of one callback type.
template <typename Result>
class PythonCallbackCaster {
public:
    using type = std::function<Result(double)>;

    bool load(pybind11::handle source, bool convert) {
        if (source.is_none()) {
            // Left to a later overload in the first, non-converting pass.
            return convert;
        }
        if (PyCallable_Check(source.ptr()) == 0) {
            return false;
        }
        if constexpr (std::is_same_v<Result, Vec3>) {
            const pybind11::type vec3_type = pybind11::type::of<Vec3>();
            value = PythonVectorCallback(source.ptr(), reinterpret_cast<PyTypeObject*>(vec3_type.ptr()));
        } else {
            value = PythonScalarCallback(source.ptr());
        }
        return true;
    }

    static constexpr auto name =
        pybind11::detail::const_name("collections.abc.Callable[[") +
        pybind11::detail::concat(pybind11::detail::inv_descr(pybind11::detail::make_caster<double>::name)) +
        pybind11::detail::const_name("], ") + pybind11::detail::make_caster<Result>::name +
        pybind11::detail::const_name("]");

    template <typename T>
    using cast_op_type = pybind11::detail::movable_cast_op_type<T>;
    operator type*() { return &value; }
    operator type&() { return value; }
    operator type&&() && { return std::move(value); }

private:
    type value;
};

}  // namespace orvix::native

namespace pybind11::detail {

template <>
class type_caster<std::function<double(double)>> : public orvix::native::PythonCallbackCaster<double> {};

template <>
class type_caster<std::function<orvix::native::Vec3(double)>>
    : public orvix::native::PythonCallbackCaster<orvix::native::Vec3> {};

}  // namespace pybind11::detail
