// A test suite run inside an embedded interpreter, started before the
// suite's first test and finalised after its last.
#pragma once

#include <gtest/gtest.h>
#include <pybind11/embed.h>

namespace orvix::native {

class EmbeddedInterpreterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { interpreter_ = new pybind11::scoped_interpreter(); }
    static void TearDownTestSuite() {
        delete interpreter_;
        interpreter_ = nullptr;
    }

private:
    static inline pybind11::scoped_interpreter* interpreter_ = nullptr;
};

}  // namespace orvix::native
