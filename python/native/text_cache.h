// Equal texts as one str object. A listing repeats most of its texts (PUSH EBP, RETN, the
// engine's few messages): a command list of real code holds about one distinct text in seven,
// and every str made is memory the caller keeps.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>

namespace kovrel::python {

// A new reference to the str of `text` (engine text, read as UTF-8 with replacement
// characters), from a cache the module keeps (texts up to 55 characters; longer ones are
// made each time); only called with the interpreter's lock held.
PyObject* cachedText(std::string_view text);

}  // namespace kovrel::python
