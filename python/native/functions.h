// The module's functions, as its method table lists them (module.cpp). Each takes the
// arguments as Python gives them and returns a new reference, or null with the error set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kovrel::python {

PyObject* disasm(PyObject* module, PyObject* args, PyObject* keywords);
PyObject* disasmIter(PyObject* module, PyObject* args, PyObject* keywords);
PyObject* assembleToBytes(PyObject* module, PyObject* args, PyObject* keywords);
PyObject* assemble(PyObject* module, PyObject* args, PyObject* keywords);
PyObject* signature(PyObject* module, PyObject* args, PyObject* keywords);
PyObject* find(PyObject* module, PyObject* args, PyObject* keywords);
PyObject* formatBytes(PyObject* module, PyObject* args, PyObject* keywords);

// The iterator type disasm_iter returns; made ready at import.
bool readyDisasmIterator(PyObject* module);

}  // namespace kovrel::python
