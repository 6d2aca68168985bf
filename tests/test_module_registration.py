"""Registration audit: the module holds exactly the table's items, in order."""

import re
import types

import pytest

from registration_table import (
    REGISTRATIONS,
    Alias,
    Class,
    Enum,
    Function,
    ModuleDoc,
    Overload,
    Sig,
)

# Attributes every module and every pybind11 class has of its own.
MODULE_HOUSEKEEPING = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}
CLASS_HOUSEKEEPING = {"__doc__", "__module__", "_pybind11_conduit_v1_", "__dict__", "__weakref__"}


def split_top_level(text):
    """Split a parameter list at commas outside brackets and quotes."""
    parts, depth, quote, start = [], 0, None, 0
    for i, ch in enumerate(text):
        if quote:
            if ch == quote and text[i - 1] != "\\":
                quote = None
        elif ch in "'\"":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
    tail = text[start:].strip()
    if tail:
        parts.append(tail)
    return parts


def parse_signature(line, name):
    """Parameters of one generated signature line `name(a: T = d, ...) -> R`."""
    assert line.startswith(name + "("), line
    body = line[len(name) + 1:]
    depth = 1
    for i, ch in enumerate(body):
        depth += ch == "("
        depth -= ch == ")"
        if depth == 0:
            body = body[:i]
            break
    params = []
    for part in split_top_level(body):
        pname, _, rest = part.partition(":")
        default = None
        if " = " in rest:
            default = rest.split(" = ", 1)[1].strip()
        params.append((pname.strip(), default))
    if params and params[0][0] == "self":
        params = params[1:]
    return Sig(tuple(params))


def signatures_and_docs(obj, name):
    """[(Sig, docstring or None)] for every overload of a pybind11 callable."""
    doc = obj.__doc__ or ""
    lines = doc.split("\n")
    if len(lines) > 1 and lines[1] == "Overloaded function.":
        chunks = re.split(r"\n\n(?=\d+\. " + re.escape(name) + r"\()", doc.split("\n", 2)[2])
        result = []
        for chunk in chunks:
            chunk = chunk.strip()
            if not chunk:
                continue
            first, _, rest = chunk.partition("\n")
            first = re.sub(r"^\d+\. ", "", first)
            result.append((parse_signature(first, name), rest.strip() or None))
        return result
    first, _, rest = doc.partition("\n")
    return [(parse_signature(first, name), rest.strip() or None)]


def expected_module_items():
    """Module attributes in order, with overloads merged into their function."""
    items = {}
    for row in REGISTRATIONS:
        if isinstance(row, ModuleDoc):
            continue
        if isinstance(row, Overload):
            items[row.name].append(row)
        elif isinstance(row, Function):
            items[row.name] = [row]
        elif isinstance(row, Enum):
            items[row.name] = row
            for value_name, _ in row.values:
                items[value_name] = ("enum value", row.name)
        else:
            items[row.name] = row
    return items


EXPECTED = expected_module_items()


def test_module_attributes_are_the_table_in_order(native):
    registered = [key for key in vars(native) if key not in MODULE_HOUSEKEEPING]
    assert registered == list(EXPECTED)


def test_module_docstring(native):
    docs = [row for row in REGISTRATIONS if isinstance(row, ModuleDoc)]
    assert native.__doc__ == docs[0].text


@pytest.mark.parametrize(
    "name", [n for n, v in EXPECTED.items() if isinstance(v, list)]
)
def test_function_signatures_and_docstrings(native, name):
    rows = EXPECTED[name]
    actual = signatures_and_docs(getattr(native, name), name)
    assert [sig for sig, _ in actual] == [row.sig for row in rows]
    assert [doc for _, doc in actual] == [row.doc for row in rows]


def class_members(cls):
    members = []
    for key, value in vars(cls).items():
        if key in CLASS_HOUSEKEEPING:
            continue
        if key == "__init__":
            # Every pybind11 class carries the slot wrapper of its type's init;
            # only a registered constructor replaces it.
            if isinstance(value, types.WrapperDescriptorType):
                continue
            members.append(("init", key))
        elif isinstance(value, staticmethod):
            members.append(("static", key))
        elif isinstance(value, property):
            members.append(("ro" if value.fset is None else "rw", key))
        else:
            members.append(("method", key))
    return members


CLASSES = [v for v in EXPECTED.values() if isinstance(v, Class)]


@pytest.mark.parametrize("row", CLASSES, ids=lambda row: row.name)
def test_class_members_in_order(native, row):
    cls = getattr(native, row.name)
    assert cls.__name__ == row.name
    expected_kinds = []
    for member in row.members:
        if member.kind == "init" and expected_kinds and expected_kinds[-1] == ("init", "__init__"):
            continue  # further constructor overloads share one __init__
        expected_kinds.append((member.kind, member.name))
    assert class_members(cls) == expected_kinds
    base_names = [base.__name__ for base in cls.__bases__]
    assert base_names == ([row.base] if row.base else ["pybind11_object"])


@pytest.mark.parametrize("row", CLASSES, ids=lambda row: row.name)
def test_class_callable_signatures(native, row):
    cls = getattr(native, row.name)
    by_name = {}
    for member in row.members:
        if member.sig is not None:
            by_name.setdefault(member.name, []).append(member.sig)
    for name, sigs in by_name.items():
        attr = vars(cls)[name]
        if isinstance(attr, staticmethod):
            attr = attr.__func__
        actual = signatures_and_docs(attr, name)
        assert [sig for sig, _ in actual] == sigs, name
        assert [doc for _, doc in actual] == [None] * len(sigs), name


@pytest.mark.parametrize("row", CLASSES, ids=lambda row: row.name)
def test_classes_without_constructor_cannot_be_instantiated(native, row):
    if any(member.kind == "init" for member in row.members):
        return
    with pytest.raises(TypeError):
        getattr(native, row.name)()


@pytest.mark.parametrize("row", [v for v in EXPECTED.values() if isinstance(v, Alias)], ids=str)
def test_aliases_are_the_class_object(native, row):
    alias = getattr(native, row.name)
    assert alias is getattr(native, row.target)
    assert alias.__name__ == row.target


@pytest.mark.parametrize("row", [v for v in EXPECTED.values() if isinstance(v, Enum)], ids=str)
def test_enumeration_values_are_exported(native, row):
    enum = getattr(native, row.name)
    assert [(name, int(member)) for name, member in enum.__members__.items()] == list(row.values)
    for name, value in row.values:
        assert getattr(native, name) is getattr(enum, name)
        assert int(getattr(native, name)) == value
