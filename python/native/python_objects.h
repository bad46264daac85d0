// The Python classes the results are made of. They are written in Python (kovrel/__init__.py:
// frozen dataclasses and the AsmError exception) and handed to the extension once, at import,
// through _bind(). Records are filled without calling their __init__: a frozen dataclass's
// __init__ sets each field through object.__setattr__, several times the cost of the listing.
// Command has a storage of its own (command_object.h).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kovrel::python {

enum class RecordClass { Statement, Count };

// _bind(Command, Statement, Assembly, AsmError): keeps the classes for the functions below.
PyObject* bindClasses(PyObject* module, PyObject* args);
bool classesBound();

PyObject* assemblyClass();
PyObject* asmErrorClass();

// A new instance of a record class whose fields, in declaration order, take `values` (each
// reference is stolen, also on failure; a null value fails the whole record).
PyObject* makeRecord(RecordClass kind, PyObject* const* values, size_t count);

// Engine text (ASCII; anything else read as UTF-8 with replacement characters).
PyObject* textObject(std::string_view text);
// None for an empty text.
PyObject* textOrNone(std::string_view text);
PyObject* bytesObject(const uint8_t* bytes, size_t count);

}  // namespace kovrel::python
