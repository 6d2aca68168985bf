#include "python_module/python_callbacks.hpp"

#include <string>

#include "python_module/gil.hpp"

namespace orvix::native {

namespace {

// Releases a reference the callback owns; the interpreter lock is held.
// Dropping the last reference can run Python code (a finaliser).
void release_reference(PyObject* object) noexcept {
    run_python_step([object] { Py_XDECREF(object); });
}

// The result of one call, released as a Python step on every way out.
class CallResult {
public:
    explicit CallResult(PyObject* object) noexcept : object_(object) {}
    CallResult(const CallResult&) = delete;
    CallResult& operator=(const CallResult&) = delete;
    ~CallResult() { release_reference(object_); }
    PyObject* get() const noexcept { return object_; }

private:
    PyObject* object_;
};

// The binding library's cast error for a result that does not convert to
// `cpp_type`, worded as its own conversions word it. The type's text is
// taken in a Python step: a metaclass may give it in Python code.
[[noreturn]] void throw_result_cast_error(PyObject* result, const std::string& cpp_type) {
    PyObject* type_text = run_python_step([result] { return PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(result))); });
    if (type_text == nullptr) {
        throw py::error_already_set();
    }
    const std::string type_name = py::reinterpret_steal<py::str>(type_text).cast<std::string>();
#if defined(PYBIND11_DETAILED_ERROR_MESSAGES)
    throw py::cast_error("Unable to cast Python instance of type " + type_name + " to C++ type '" + cpp_type + "'");
#else
    static_cast<void>(cpp_type);
    throw py::cast_error("Unable to cast Python instance of type " + type_name +
                         " to C++ type '?' (#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for "
                         "details)");
#endif
}

}  // namespace

PythonCallable::PythonCallable(PyObject* callable) noexcept : callable_(callable) { Py_INCREF(callable_); }

PythonCallable::PythonCallable(const PythonCallable& other) noexcept : callable_(other.callable_) {
    const InterpreterLockHold lock;
    Py_INCREF(callable_);
}

PythonCallable::PythonCallable(PythonCallable&& other) noexcept : callable_(other.callable_) {
    other.callable_ = nullptr;
}

PythonCallable::~PythonCallable() {
    if (callable_ != nullptr) {
        const InterpreterLockHold lock;
        release_reference(callable_);
    }
}

PyObject* PythonCallable::call(double argument) const {
    PyObject* result = run_python_step([this, argument]() -> PyObject* {
        PyObject* python_argument = PyFloat_FromDouble(argument);
        if (python_argument == nullptr) {
            return nullptr;
        }
        PyObject* value = PyObject_CallOneArg(callable_, python_argument);
        Py_DECREF(python_argument);
        return value;
    });
    if (result == nullptr) {
        throw py::error_already_set();
    }
    return result;
}

double PythonScalarCallback::operator()(double argument) const {
    const InterpreterLockHold lock;
    const CallResult result(call(argument));
    // The binding library's own double conversion: float(), __index__ and
    // the rest. It reports failure by its result, and may call __float__.
    py::detail::make_caster<double> caster;
    const bool converted = run_python_step([&caster, &result] { return caster.load(result.get(), true); });
    if (!converted) {
        throw_result_cast_error(result.get(), py::type_id<double>());
    }
    return py::detail::cast_op<double>(caster);
}

Vec3 PythonVectorCallback::operator()(double argument) const {
    const InterpreterLockHold lock;
    const CallResult result(call(argument));
    // Only an instance of the bound class converts; telling one runs no
    // Python code, and neither does copying its value out.
    if (PyObject_TypeCheck(result.get(), vec3_type_) == 0) {
        throw_result_cast_error(result.get(), py::type_id<Vec3>());
    }
    return py::handle(result.get()).cast<Vec3>();
}

}  // namespace orvix::native
