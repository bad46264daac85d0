// kovrel._native: the extension behind the kovrel package. The package (kovrel/__init__.py)
// documents these functions and binds its classes at import; the engine library is loaded here,
// once, and an import without it fails with the places tried.
#include <string>

#include "core/version.h"

#include "python/native/command_object.h"
#include "python/native/engine_library.h"
#include "python/native/functions.h"
#include "python/native/python_objects.h"

namespace kovrel::python {
namespace {

template <class F>
PyCFunction keywordFunction(F f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// clang-format off
PyMethodDef kMethods[] = {
    // name            function                          flags                          doc (the package documents them)
    {"asm",            keywordFunction(assembleToBytes), METH_VARARGS | METH_KEYWORDS,  "See kovrel.asm."},
    {"assemble",       keywordFunction(assemble),        METH_VARARGS | METH_KEYWORDS,  "See kovrel.assemble."},
    {"disasm",         keywordFunction(disasm),          METH_VARARGS | METH_KEYWORDS,  "See kovrel.disasm."},
    {"disasm_iter",    keywordFunction(disasmIter),      METH_VARARGS | METH_KEYWORDS,  "See kovrel.disasm_iter."},
    {"signature",      keywordFunction(signature),       METH_VARARGS | METH_KEYWORDS,  "See kovrel.signature."},
    {"find",           keywordFunction(find),            METH_VARARGS | METH_KEYWORDS,  "See kovrel.find."},
    {"format",         keywordFunction(formatBytes),     METH_VARARGS | METH_KEYWORDS,  "See kovrel.format."},
    {"_bind",          bindClasses,                      METH_VARARGS,                  "Hands the package's classes to the extension."},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "kovrel._native",
    "The C extension behind the kovrel package.",
    -1,
    kMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace kovrel::python

PyMODINIT_FUNC PyInit__native() {
    using namespace kovrel::python;
    std::string error;
    if (!loadEngine(error)) {
        PyErr_SetString(PyExc_ImportError, error.c_str());
        return nullptr;
    }
    PyObject* module = PyModule_Create(&kModule);
    if (module == nullptr) return nullptr;
    const bool ok = readyDisasmIterator(module) && readyCommandBase(module) &&
                    PyModule_AddStringConstant(module, "engine_path", engine().path.c_str()) == 0 &&
                    PyModule_AddStringConstant(module, "version",
                                               std::string(kovrel::core::kApplicationVersionText).c_str()) == 0 &&
                    PyModule_AddObjectRef(module, "has_64bit", engine().has64 ? Py_True : Py_False) == 0;
    if (!ok) Py_CLEAR(module);
    return module;
}
