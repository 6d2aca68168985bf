/*
 * Copies Python sequences into contiguous C++ buffers and builds Python lists and tuples back from
 * them. Lengths and items are read through the raw C API, so any Python-level error surfaces as
 * error_already_set. Matrices and cubes take their shape from the first element, check every later
 * row against it, and store values row-major. Empty numeric input raises runtime_error carrying
 * the caller's label. check_instance_allocation swaps the allocation slots of binding-library
 * types for versions that report failure as a Python error.
 */
#include "python_module/converters.hpp"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace orvix::native {

namespace {

// PyObject_Length returns -1 with a Python error already set, and that error is rethrown
// unchanged.
std::size_t sequence_length(py::handle seq) {
    const Py_ssize_t length = PyObject_Length(seq.ptr());
    if (length < 0) {
        throw py::error_already_set();
    }
    return static_cast<std::size_t>(length);
}

// PySequence_GetItem returns a new reference, and stealing it makes the returned object its only
// owner.
py::object sequence_item(py::handle seq, std::size_t index) {
    PyObject* item = PySequence_GetItem(seq.ptr(), static_cast<Py_ssize_t>(index));
    if (item == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(item);
}

// A length comes from the object's own __len__, which may lie: it only sizes
// the reservation. Products of lengths are checked so that a huge claim ends
// in MemoryError instead of a wrapped, too-small size.
std::size_t checked_product(std::size_t a, std::size_t b) {
    // With a 64-bit size_t, 2^32 rows of 2^33 columns exceed the maximum and throw here, instead
    // of wrapping to a product of 0.
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        throw std::bad_alloc();
    }
    return a * b;
}

template <typename T>
void reserve_for(std::vector<T>& values, std::size_t count) {
    // Counts above max_size throw bad_alloc here, so they end as MemoryError like an overflowing
    // product, not as the length_error that reserve itself would throw.
    if (count > values.max_size()) {
        throw std::bad_alloc();
    }
    values.reserve(count);
}

// Throws: its only callers are the binding library's instance creation (C++)
// and checked_instance_new below, which catches.
PyObject* checked_instance_alloc(PyTypeObject* type, Py_ssize_t items) {
    PyObject* instance = PyType_GenericAlloc(type, items);
    if (instance == nullptr) {
        throw py::error_already_set();
    }
    return instance;
}

// The interpreter calls this slot from C: a failure goes back as NULL with the
// error set, never as a C++ exception.
PyObject* checked_instance_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    try {
        return py::detail::pybind11_object_new(type, args, kwargs);
    } catch (py::error_already_set& error) {
        error.restore();
        return nullptr;
    } catch (const std::bad_alloc&) {
        // PyErr_NoMemory sets MemoryError and returns NULL, which is the slot's failure value.
        return PyErr_NoMemory();
    }
}

[[noreturn]] void shape_error(const char* label, const char* suffix) {
    throw std::runtime_error(std::string(label) + suffix);
}

// Appends the first `count` elements of `row`, in index order.
void append_doubles(py::handle row, std::size_t count, std::vector<double>& values) {
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(py::cast<double>(sequence_item(row, i)));
    }
}

}  // namespace

// Emptiness is checked after the items are read, so a zero-length input reports the caller's
// label, e.g. "Horner coefficients cannot be empty".
std::vector<double> sequence_to_double_vector(py::handle seq, const char* label) {
    const std::size_t length = sequence_length(seq);
    std::vector<double> values;
    reserve_for(values, length);
    append_doubles(seq, length, values);
    if (values.empty()) {
        shape_error(label, " cannot be empty");
    }
    return values;
}

// The empty-input message always names the bulk evaluator's record indices, whichever caller is
// converting.
std::vector<std::int32_t> sequence_to_int_vector(py::handle seq) {
    const std::size_t length = sequence_length(seq);
    std::vector<std::int32_t> values;
    reserve_for(values, length);
    for (std::size_t i = 0; i < length; ++i) {
        values.push_back(py::cast<std::int32_t>(sequence_item(seq, i)));
    }
    if (values.empty()) {
        shape_error("Bulk evaluator record indices", " cannot be empty");
    }
    return values;
}

// Unlike the numeric converters, this one turns an empty sequence into an empty vector.
std::vector<py::object> sequence_to_object_vector(py::handle seq) {
    const std::size_t count = sequence_length(seq);
    std::vector<py::object> items;
    reserve_for(items, count);
    for (std::size_t i = 0; i < count; ++i) {
        items.push_back(sequence_item(seq, i));
    }
    return items;
}

DoubleMatrix sequence_to_double_matrix(py::handle seq, const char* label) {
    DoubleMatrix matrix;
    matrix.rows = sequence_length(seq);
    if (matrix.rows == 0) {
        shape_error(label, " cannot be empty");
    }
    // The width comes from the first row, and every row, that one included, is checked against it.
    // [[1, 2], [3]] gives 2 rows of width 2 and fails on the second row.
    matrix.width = sequence_length(sequence_item(seq, 0));
    if (matrix.width == 0) {
        shape_error(label, " rows cannot be empty");
    }
    reserve_for(matrix.values, checked_product(matrix.rows, matrix.width));
    for (std::size_t i = 0; i < matrix.rows; ++i) {
        const py::object row = sequence_item(seq, i);
        if (sequence_length(row) != matrix.width) {
            shape_error(label, " rows must have consistent length");
        }
        append_doubles(row, matrix.width, matrix.values);
    }
    return matrix;
}

DoubleCube sequence_to_double_cube(py::handle seq, const char* label) {
    DoubleCube cube;
    cube.outer = sequence_length(seq);
    if (cube.outer == 0) {
        shape_error(label, " cannot be empty");
    }
    const py::object first_block = sequence_item(seq, 0);
    cube.middle = sequence_length(first_block);
    if (cube.middle == 0) {
        shape_error(label, " inner dimensions cannot be empty");
    }
    // The shape is read from seq[0] and seq[0][0]. For a 10×3×13 cube, 390 doubles are reserved
    // and then filled block by block, row by row.
    cube.inner = sequence_length(sequence_item(first_block, 0));
    if (cube.inner == 0) {
        shape_error(label, " innermost dimension cannot be empty");
    }
    reserve_for(cube.values, checked_product(checked_product(cube.outer, cube.middle), cube.inner));
    for (std::size_t i = 0; i < cube.outer; ++i) {
        const py::object block = sequence_item(seq, i);
        if (sequence_length(block) != cube.middle) {
            shape_error(label, " mid dimensions must have consistent length");
        }
        for (std::size_t j = 0; j < cube.middle; ++j) {
            const py::object row = sequence_item(block, j);
            if (sequence_length(row) != cube.inner) {
                shape_error(label, " inner dimensions must have consistent length");
            }
            append_doubles(row, cube.inner, cube.values);
        }
    }
    return cube;
}

void sequence_to_mat3(py::handle seq, Mat3& out) {
    if (sequence_length(seq) != 3) {
        throw std::runtime_error("mat3 must have exactly 3 rows");
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const py::object row = sequence_item(seq, i);
        if (sequence_length(row) != 3) {
            throw std::runtime_error("mat3 rows must have exactly 3 columns");
        }
        for (std::size_t j = 0; j < 3; ++j) {
            out.data[i][j] = py::cast<double>(sequence_item(row, j));
        }
    }
}

// A non-type handle returns at once. Slots are replaced only while both are still the binding
// library's defaults, so a second call, or a type with its own slots, is left alone.
// PyType_Modified tells the interpreter the type has changed.
void check_instance_allocation(py::handle type) {
    if (!PyType_Check(type.ptr())) {
        return;
    }
    auto* type_object = reinterpret_cast<PyTypeObject*>(type.ptr());
    if (type_object->tp_new == py::detail::pybind11_object_new && type_object->tp_alloc == PyType_GenericAlloc) {
        type_object->tp_alloc = checked_instance_alloc;
        type_object->tp_new = checked_instance_new;
        PyType_Modified(type_object);
    }
}

// Row i is the width doubles starting at values + i*width.
py::list rows_to_nested_list(const double* values, std::size_t rows, std::size_t width) {
    return build_list(rows, [&](std::size_t i) { return doubles_to_list(values + i * width, width); });
}

py::list doubles_to_list(const double* values, std::size_t count) {
    return build_list(count, [&](std::size_t i) { return values[i]; });
}

py::tuple doubles_to_tuple(const double* values, std::size_t count) {
    return build_tuple(count, [&](std::size_t i) { return values[i]; });
}

py::list double_vector_to_list(const std::vector<double>& values) {
    return doubles_to_list(values.data(), values.size());
}

py::tuple double_vector_to_tuple(const std::vector<double>& values) {
    return doubles_to_tuple(values.data(), values.size());
}

py::tuple mat3_to_tuple(const Mat3& m) {
    return build_tuple(3, [&m](std::size_t i) { return doubles_to_tuple(m.data[i].data(), 3); });
}

py::dict new_result_dict() { return detail::steal_checked<py::dict>(PyDict_New()); }

py::bytes result_bytes(const std::string& value) {
    return detail::steal_checked<py::bytes>(
        PyBytes_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
}

}  // namespace orvix::native
