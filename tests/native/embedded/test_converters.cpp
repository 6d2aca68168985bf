// The shared sequence converters, driven by real Python objects.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "embedded_interpreter.hpp"
#include "python_module/converters.hpp"

namespace orvix::native {
namespace {

class Converters : public EmbeddedInterpreterTest {
protected:
    // Each call runs the helper class definitions in a fresh dict, so every expression can use
    // LyingLength, Indexable and Floaty. Objects from separate calls belong to separate class
    // objects.
    static py::object eval(const char* expression) {
        py::dict scope;
        py::exec(R"(
class LyingLength:
    """A sequence whose __len__ claims more items than __getitem__ gives."""
    def __init__(self, items, claimed):
        self.items, self.claimed = list(items), claimed
    def __len__(self):
        return self.claimed
    def __getitem__(self, i):
        return self.items[i]

class Indexable:
    def __index__(self):
        return 7

class Floaty:
    def __float__(self):
        return 2.5
)",
                 scope);
        // py::eval takes a single expression, not statements. The returned object outlives the
        // local dict.
        return py::eval(expression, scope);
    }
};

// Returns the text of a std::runtime_error, or a sentinel when nothing is thrown. A missing throw
// then shows up as a readable mismatch in EXPECT_EQ instead of passing silently.
std::string runtime_message(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<no runtime_error>";
}

// Returns the name of the Python exception class, such as "TypeError". Other C++ exceptions
// propagate and fail the test.
std::string python_error_type(const std::function<void()>& call) {
    try {
        call();
    } catch (py::error_already_set& error) {
        return py::str(error.type().attr("__name__"));
    }
    return "<no Python error>";
}

TEST_F(Converters, DoubleVectorConvertsNumbersInOrder) {
    // True and False become 1.0 and 0.0, Floaty is converted through __float__ to 2.5, and the
    // input order is kept.
    const auto values = sequence_to_double_vector(eval("(1.0, 2, True, False, Floaty())"), "Horner coefficients");
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 1.0, 0.0, 2.5}));
}

TEST_F(Converters, ShapeMessagesCarryTheLabel) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // Each labelled converter prefixes its caller's label to the message. sequence_to_int_vector
    // takes no label and uses its own fixed one, and the mat3 messages are fixed too.
    const Case cases[] = {
        {[] { sequence_to_double_vector(eval("[]"), "Horner coefficients"); }, "Horner coefficients cannot be empty"},
        {[] { sequence_to_int_vector(eval("[]")); }, "Bulk evaluator record indices cannot be empty"},
        {[] { sequence_to_double_matrix(eval("[]"), "Evaluator coefficients"); }, "Evaluator coefficients cannot be empty"},
        {[] { sequence_to_double_matrix(eval("[[]]"), "Evaluator coefficients"); },
         "Evaluator coefficients rows cannot be empty"},
        {[] { sequence_to_double_matrix(eval("[[1.0, 2.0], [3.0]]"), "Evaluator coefficients"); },
         "Evaluator coefficients rows must have consistent length"},
        {[] { sequence_to_double_cube(eval("[]"), "Series evaluator coefficients"); },
         "Series evaluator coefficients cannot be empty"},
        {[] { sequence_to_double_cube(eval("[[]]"), "Series evaluator coefficients"); },
         "Series evaluator coefficients inner dimensions cannot be empty"},
        {[] { sequence_to_double_cube(eval("[[[]]]"), "Series evaluator coefficients"); },
         "Series evaluator coefficients innermost dimension cannot be empty"},
        {[] { sequence_to_double_cube(eval("[[[1.0]], []]"), "Series evaluator coefficients"); },
         "Series evaluator coefficients mid dimensions must have consistent length"},
        {[] { sequence_to_double_cube(eval("[[[1.0], [2.0]], [[1.0], [2.0, 3.0]]]"), "Series evaluator coefficients"); },
         "Series evaluator coefficients inner dimensions must have consistent length"},
        {[] {
             Mat3 m;
             sequence_to_mat3(eval("[[1, 0, 0], [0, 1, 0]]"), m);
         },
         "mat3 must have exactly 3 rows"},
        {[] {
             Mat3 m;
             sequence_to_mat3(eval("[[1, 0, 0], [0, 1, 0, 0], [0, 0, 1]]"), m);
         },
         "mat3 rows must have exactly 3 columns"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runtime_message(c.call), c.message);
    }
}

TEST_F(Converters, ElementCastErrorsNameTheType) {
    // Each element that cannot be converted must raise py::cast_error. The float 0.0 is not
    // accepted as an int, and 2**31 is one past the largest int32.
    const std::function<void()> calls[] = {
        [] { sequence_to_double_vector(eval("[1.0, 'x']"), "Horner coefficients"); },
        [] { sequence_to_int_vector(eval("[0.0]")); },
        [] { sequence_to_int_vector(eval("[2**31]")); },
        // Row 0 is converted before the length of row 1 is measured.
        [] { sequence_to_double_matrix(eval("[['a', 1.0], [1.0]]"), "Evaluator coefficients"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // ADD_FAILURE records the failure but lets the loop go on to the next call.
            ADD_FAILURE() << "no cast error";
        } catch (const py::cast_error& error) {
            // rfind with position 0 only matches at the start, so this is a starts-with test on
            // the message.
            EXPECT_EQ(std::string(error.what()).rfind("Unable to cast Python instance of type ", 0), 0u)
                << error.what();
        }
    }
}

TEST_F(Converters, IntVectorTakesIndexableObjects) {
    // Indexable is converted through __index__ to 7, and True becomes 1.
    EXPECT_EQ(sequence_to_int_vector(eval("[0, -5, Indexable(), True]")), (std::vector<std::int32_t>{0, -5, 7, 1}));
}

TEST_F(Converters, PythonErrorsFromLengthAndIndexPassUnchanged) {
    // A float row in a matrix, a bare number and a dict all end in the interpreter's TypeError,
    // not in the converters' own runtime_error messages.
    EXPECT_EQ(python_error_type([] { sequence_to_double_matrix(eval("[1.0, 2.0]"), "Evaluator coefficients"); }),
              "TypeError");
    EXPECT_EQ(python_error_type([] { sequence_to_double_vector(eval("5"), "Horner coefficients"); }), "TypeError");
    EXPECT_EQ(python_error_type([] { sequence_to_double_vector(eval("{1: 2.0}"), "Horner coefficients"); }),
              "TypeError");
}

TEST_F(Converters, LyingLengthIsNotTrustedForWriting) {
    // __len__ says 5, indexing stops after 2: the fetch error surfaces and
    // nothing is written past what was read.
    EXPECT_EQ(python_error_type([] { sequence_to_double_vector(eval("LyingLength([1.0, 2.0], 5)"), "x"); }),
              "IndexError");
    // A claim too large to reserve ends in MemoryError, never a wrapped size.
    EXPECT_THROW(sequence_to_double_vector(eval("LyingLength([1.0], 2**62)"), "x"), std::bad_alloc);
    // The outer list really holds 2**20 references to one object, and the two lying levels claim
    // 2**40 each. The total is 2**20·2**40·2**40 = 2**100 items, which no 64-bit size can hold, so
    // the test expects bad_alloc.
    EXPECT_THROW(sequence_to_double_cube(eval("[LyingLength([LyingLength([1.0], 2**40)], 2**40)] * 2**20"), "x"),
                 std::bad_alloc);
    // Here the claimed size is 2**40·2**40 = 2**80 values.
    EXPECT_THROW(sequence_to_double_matrix(eval("LyingLength([LyingLength([1.0], 2**40)], 2**40)"), "x"),
                 std::bad_alloc);
}

TEST_F(Converters, MatrixAndCubeAreRowMajor) {
    // Tuples are accepted as rows alongside lists.
    const DoubleMatrix matrix = sequence_to_double_matrix(eval("[[1, 2, 3], (4, 5, 6)]"), "m");
    EXPECT_EQ(matrix.rows, 2u);
    EXPECT_EQ(matrix.width, 3u);
    EXPECT_EQ(matrix.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    const DoubleCube cube = sequence_to_double_cube(eval("[[[1, 2], [3, 4], [5, 6]], [[7, 8], [9, 10], [11, 12]]]"), "c");
    EXPECT_EQ(cube.outer, 2u);
    EXPECT_EQ(cube.middle, 3u);
    EXPECT_EQ(cube.inner, 2u);
    // The flat index is (outer·middle + middle index)·inner + inner index. For (1, 2, 0) that is
    // (1·3 + 2)·2 + 0 = 10, and slot 10 holds 11.
    EXPECT_EQ(cube.values[(1 * 3 + 2) * 2 + 0], 11.0);
    Mat3 m;
    sequence_to_mat3(eval("[[1, 2, 3], [4, 5, 6], [7, 8, 9]]"), m);
    EXPECT_EQ(m.data[1][2], 6.0);
}

TEST_F(Converters, OutputConverters) {
    const double values[] = {1, 2, 3, 4, 5, 6};
    // Arguments are the data, the row count and the width. Zero rows give an empty list, and zero
    // width gives one empty list per row.
    EXPECT_TRUE(rows_to_nested_list(values, 2, 3).equal(eval("[[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]")));
    EXPECT_TRUE(rows_to_nested_list(values, 0, 3).equal(eval("[]")));
    EXPECT_TRUE(rows_to_nested_list(values, 2, 0).equal(eval("[[], []]")));
    EXPECT_TRUE(double_vector_to_list({0.5, -1.0}).equal(eval("[0.5, -1.0]")));
    EXPECT_TRUE(double_vector_to_tuple({0.5, -1.0}).equal(eval("(0.5, -1.0)")));
    // The elements must be Python floats, not ints.
    EXPECT_TRUE(py::isinstance<py::float_>(double_vector_to_tuple({1.0})[0]));
}

// The result builder gives every native value the binding library's own
// Python form: the same types and values as py::cast.
template <typename T>
void expect_binding_library_form(const T& value) {
    const py::object built = result_item(value);
    const py::object cast = py::cast(value);
    // The type identity is checked as well as equality, because in Python True == 1 == 1.0 and
    // -0.0 == 0.0. Equality alone would miss a wrong type.
    EXPECT_TRUE(py::type::handle_of(built).is(py::type::handle_of(cast)));
    EXPECT_TRUE(built.equal(cast)) << py::repr(built).cast<std::string>() << " != "
                                   << py::repr(cast).cast<std::string>();
}

TEST_F(Converters, ResultItemsTakeTheBindingLibraryForms) {
    expect_binding_library_form(-0.0);
    expect_binding_library_form(true);
    // The minimum int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int before it is negated.
    expect_binding_library_form(std::int32_t{-2147483647 - 1});
    expect_binding_library_form(std::uint64_t{18446744073709551615u});
    expect_binding_library_form(std::string("Mercury \xc3\xa9"));
    expect_binding_library_form(std::vector<std::int32_t>{3, -1});
    expect_binding_library_form(std::array<std::array<double, 3>, 2>{{{1, 2, 3}, {4, 5, 6}}});
    expect_binding_library_form(std::pair<std::array<double, 1>, bool>{{2.5}, false});
    expect_binding_library_form(std::tuple<int, int, int, double>{2024, 3, 20, 0.25});
    // An empty optional must come out as None, exactly as py::cast gives it.
    expect_binding_library_form(std::optional<double>{});
    expect_binding_library_form(std::optional<double>{1.5});
    // result_tuple mixes native values with an object that is already a Python object.
    EXPECT_TRUE(result_tuple(1.0, py::none(), std::string("x")).equal(eval("(1.0, None, 'x')")));
}

// A text that is not UTF-8 raises the interpreter's UnicodeDecodeError, as
// the binding library's string conversion does.
TEST_F(Converters, ResultTextsMustBeUtf8) {
    try {
        result_item(std::string("\xff"));
        FAIL() << "no error";
    } catch (py::error_already_set& error) {
        // matches also accepts subclasses of UnicodeDecodeError.
        EXPECT_TRUE(error.matches(PyExc_UnicodeDecodeError));
    }
}

// The result builders pause the cyclic collector while they fill and leave it
// as they found it, also when an item fails part-way (the state a caller set
// is never overridden).
class CollectorState : public Converters, public ::testing::WithParamInterface<bool> {};

TEST_P(CollectorState, RestoredAfterBuildingAndAfterAFailure) {
    // The parameter sets the collector state before building, so the test checks both that a
    // disabled collector stays disabled and that an enabled one stays enabled.
    const bool enabled_before = GetParam();
    if (enabled_before) {
        PyGC_Enable();
    } else {
        PyGC_Disable();
    }
    bool paused_inside = true;
    const py::list rows = build_list(4, [&](std::size_t i) {
        // The && carries the check across all four item calls, so a single call that sees the
        // collector enabled fails it.
        paused_inside = paused_inside && PyGC_IsEnabled() == 0;
        return doubles_to_list(std::vector<double>(3, static_cast<double>(i)).data(), 3);
    });
    EXPECT_TRUE(paused_inside);
    EXPECT_EQ(PyGC_IsEnabled() != 0, enabled_before);
    EXPECT_TRUE(rows.equal(eval("[[0.0] * 3, [1.0] * 3, [2.0] * 3, [3.0] * 3]")));

    // Six items are built before the throw at index 6, and the collector state must still come
    // back.
    EXPECT_THROW(build_list(10,
                            [](std::size_t i) {
                                if (i == 6) {
                                    throw std::bad_alloc();
                                }
                                return py::make_tuple(i, i);
                            }),
                 std::bad_alloc);
    EXPECT_EQ(PyGC_IsEnabled() != 0, enabled_before);

    // Items 0 and 1 build inner lists whose own pause and restore nest inside the outer pause. The
    // outer build then fails at item 2, and the state from before must be restored.
    EXPECT_THROW(build_tuple(5,
                             [](std::size_t i) {
                                 if (i == 2) {
                                     throw std::runtime_error("item failed");
                                 }
                                 return build_list(2, [](std::size_t) { return 1.0; });
                             }),
                 std::runtime_error);
    EXPECT_EQ(PyGC_IsEnabled() != 0, enabled_before);

    // Casting a PythonResult goes through the same builders, so the state must also survive a
    // py::cast conversion.
    const PythonResult<std::vector<std::vector<double>>> paused{{{1.0, 2.0}, {3.0}}};
    EXPECT_TRUE(py::cast(paused).equal(eval("[[1.0, 2.0], [3.0]]")));
    EXPECT_EQ(PyGC_IsEnabled() != 0, enabled_before);
    // The collector is re-enabled so that later tests start with it on, whichever parameter ran.
    PyGC_Enable();
}

// Bool() runs the suite twice, once with the collector disabled and once with it enabled.
INSTANTIATE_TEST_SUITE_P(EnabledOrDisabled, CollectorState, ::testing::Bool());

}  // namespace
}  // namespace orvix::native
