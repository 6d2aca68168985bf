// Python callables held as native callbacks: the conversion rules, and
// calling, copying and releasing them from a thread that does not hold the
// interpreter lock.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "embedded_interpreter.hpp"
#include "numerics/vec3.hpp"
#include "python_module/gil.hpp"

namespace orvix::native {
namespace {

using ScalarCallback = std::function<double(double)>;

using PythonCallbacks = EmbeddedInterpreterTest;

template <typename Callback>
bool loads(py::handle source, bool convert) {
    py::detail::make_caster<Callback> caster;
    return caster.load(source, convert);
}

ScalarCallback scalar_callback(py::handle callable) {
    py::detail::make_caster<ScalarCallback> caster;
    EXPECT_TRUE(caster.load(callable, true));
    return py::detail::cast_op<ScalarCallback&&>(std::move(caster));
}

// None is left to a later overload in the non-converting pass and becomes an
// empty callback in the converting one; only callables load.
TEST_F(PythonCallbacks, LoadRules) {
    const py::object none = py::none();
    const py::object number = py::float_(1.0);
    const py::object builtin = py::module_::import("math").attr("sin");
    EXPECT_FALSE(loads<ScalarCallback>(none, false));
    EXPECT_TRUE(loads<ScalarCallback>(none, true));
    EXPECT_FALSE(loads<ScalarCallback>(number, true));
    EXPECT_TRUE(loads<ScalarCallback>(builtin, false));
    EXPECT_FALSE(loads<std::function<Vec3(double)>>(none, false));
    EXPECT_FALSE(loads<std::function<Vec3(double)>>(number, true));

    py::detail::make_caster<ScalarCallback> caster;
    ASSERT_TRUE(caster.load(none, true));
    const ScalarCallback empty = py::detail::cast_op<ScalarCallback&&>(std::move(caster));
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_THROW(empty(0.0), std::bad_function_call);
}

// A thread without the lock (and without a Python thread state) copies the
// callback, calls it and releases both references; dropping the last one runs
// the callable's finaliser there, under the lock.
TEST_F(PythonCallbacks, CallCopyAndReleaseOnAThreadWithoutTheLock) {
    py::dict scope;
    py::exec(R"(
import threading

finalised_on = []

class Objective:
    def __call__(self, x):
        return 2.0 * x

    def __del__(self):
        finalised_on.append(threading.get_ident())
)",
             scope);
    auto original = std::make_unique<ScalarCallback>(scalar_callback(scope["Objective"]()));
    double value = 0.0;
    {
        const InterpreterLockRelease released;
        std::thread worker([&] {
            const ScalarCallback copy = *original;
            original.reset();
            value = copy(1.25);
        });
        worker.join();
    }
    EXPECT_EQ(value, 2.5);
    const py::list finalised_on = scope["finalised_on"];
    ASSERT_EQ(finalised_on.size(), 1u);
    const py::object main_thread = py::module_::import("threading").attr("get_ident")();
    EXPECT_FALSE(main_thread.equal(finalised_on[0]));
}

}  // namespace
}  // namespace orvix::native
