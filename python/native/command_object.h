// The objects disasm and disasm_iter return. The package's Command is a frozen dataclass
// declared on kovrel._native.CommandBase, the type here. A command the decoder makes keeps its
// address, bytes, length and target as C values in its one object and makes the Python int or
// bytes when the field is read: a list of a million commands is a million small objects, not
// four million, and memory the process touches is most of what such a list costs. A command
// made from Python (Command(...), dataclasses.replace, unpickling) holds its fields as objects,
// whatever they are, as any dataclass would.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kovrel::python {

// One decoded command; `text` and `note` are new references that newCommand takes over
// (also on failure); `note` is null or the error (`noteIsError`) or the comment.
struct DecodedFields {
    uint64_t address = 0;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    PyObject* text = nullptr;
    PyObject* note = nullptr;
    bool noteIsError = false;
    std::optional<uint64_t> target;
};

// Adds CommandBase to the module.
bool readyCommandBase(PyObject* module);
// _bind's part for Command: it must be a dataclass on CommandBase with the fields address,
// bytes, text, length, error, comment, target in that order and no instance dictionary. Its
// fields then read and write the object's storage.
bool bindCommandClass(PyObject* cls);
// A new Command of the bound class; null with the Python error set.
PyObject* newCommand(const DecodedFields& fields);

}  // namespace kovrel::python
