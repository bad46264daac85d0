// signature, find and format: the byte work of kovrel-cli's sig and find and of its byte
// formats, on the same core.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/byte_formats.h"
#include "core/pattern_search.h"
#include "core/signature.h"
#include "python/native/arguments.h"
#include "python/native/engine_library.h"
#include "python/native/functions.h"
#include "python/native/python_objects.h"

namespace kovrel::python {
namespace {

// The names a table knows, for an error message: "aob, ida, mask, yara".
template <class Table>
std::string namesOf(const Table& table, std::string_view leaveOut = {}) {
    // Joins the names with ", " and skips the entry equal to leaveOut; the separator goes in only
    // once names holds something, so entries raw, a, b with leaveOut "raw" give "a, b" with no
    // leading comma.
    std::string names;
    for (const auto& entry : table) {
        if (entry.name == leaveOut) continue;
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    return names;
}

// A pattern: a str in any signature form, or bytes-like for those bytes exactly.
bool readPattern(PyObject* value, core::Pattern& pattern) {
    // A str is parsed as signature text; any other object must offer the buffer protocol and is
    // matched byte for byte.
    if (PyUnicode_Check(value)) {
        std::string text;
        if (!readText(value, "pattern", text)) return false;
        std::optional<core::Pattern> parsed = core::parsePattern(text);
        // parsePattern gives no value for text it cannot read; the message repeats the value with
        // %R and shows an example of each accepted form.
        if (!parsed) {
            PyErr_Format(PyExc_ValueError,
                         "not a pattern: %R (give aob \"55 8B ?? 0C\", ida \"55 8B ? 0C\", yara \"{ 55 8B ?? 0C }\" or "
                         "mask \"\\x55\\x8B\\x00\\x0C xx?x\" text, or bytes)",
                         value);
            return false;
        }
        pattern = std::move(*parsed);
        return true;
    }
    CodeBuffer bytes;
    // Checked before acquire so an object without the buffer protocol gets a TypeError naming its
    // type.
    if (!PyObject_CheckBuffer(value)) {
        PyErr_Format(PyExc_TypeError, "pattern must be a str or bytes-like, not %.100s", Py_TYPE(value)->tp_name);
        return false;
    }
    if (!bytes.acquire(value, "pattern")) return false;
    // A bytes-like pattern with no bytes is refused with ValueError.
    if (bytes.bytes().empty()) {
        PyErr_SetString(PyExc_ValueError, "the pattern is empty");
        return false;
    }
    // The bytes are copied into the pattern's own vector and each is marked fixed with 1, so a
    // bytes pattern has no wildcard positions.
    pattern.bytes.assign(bytes.bytes().begin(), bytes.bytes().end());
    pattern.fixed.assign(pattern.bytes.size(), 1);
    return true;
}

}  // namespace

// Builds a signature for the code as decoded at base in the given mode and writes it in the named
// style; by default the mode is 32-bit, the address 0 and the style "ida".
PyObject* signature(PyObject*, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"code", "bits", "base", "style", nullptr};
    PyObject* code = nullptr;
    PyObject* bits = nullptr;
    PyObject* base = nullptr;
    PyObject* style = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|OOO:signature", const_cast<char**>(names), &code, &bits, &base,
                                     &style))
        return nullptr;
    CodeBuffer buffer;
    int mode = ZandrelMode32;
    uint64_t address = 0;
    std::string styleName = "ida";
    if (!buffer.acquire(code, "code")) return nullptr;
    // Each optional argument is read only when given, so the defaults above stand otherwise; the
    // first one that fails returns null with its Python error.
    if (bits != nullptr && !readBits(bits, mode)) return nullptr;
    if (base != nullptr && !readAddress(base, "base", mode, address)) return nullptr;
    if (style != nullptr && !readText(style, "style", styleName)) return nullptr;
    const std::optional<core::SignatureFormat> format = core::signatureFormatNamed(styleName);
    if (!format) {
        return PyErr_Format(PyExc_ValueError, "style must be one of %s, not %R",
                            namesOf(core::signatureFormatNames()).c_str(), style);
    }
    std::string text;
    try {
        const core::Pattern pattern =
            core::buildSignature(engine().disasmCommand, buffer.bytes(), address, std::nullopt, mode);
        text = core::formatSignature(*format, pattern);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return textObject(text);
}

// Returns a list of the offsets in data at which the pattern matches, as findAll reports them; no
// match gives an empty list.
PyObject* find(PyObject*, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"pattern", "data", nullptr};
    PyObject* patternObject = nullptr;
    PyObject* data = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OO:find", const_cast<char**>(names), &patternObject, &data))
        return nullptr;
    core::Pattern pattern;
    CodeBuffer buffer;
    // The pattern is read first, so data is not acquired when the pattern fails.
    if (!readPattern(patternObject, pattern) || !buffer.acquire(data, "data")) return nullptr;
    std::vector<size_t> found;
    bool failed = false;
    // The search touches no Python object: other threads run meanwhile.
    Py_BEGIN_ALLOW_THREADS try { found = core::findAll(buffer.bytes(), pattern); } catch (const std::bad_alloc&) {
        failed = true;
    }
    Py_END_ALLOW_THREADS if (failed) return PyErr_NoMemory();
    // The list is made at full size and filled in place; if an int cannot be made, Py_CLEAR drops
    // the list with its items so far, the loop stops because list is null, and null returns with
    // that error.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(found.size()));
    for (size_t i = 0; list != nullptr && i < found.size(); ++i) {
        PyObject* offset = PyLong_FromSize_t(found[i]);
        if (offset == nullptr) {
            Py_CLEAR(list);
        } else {
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), offset);
        }
    }
    return list;
}

PyObject* formatBytes(PyObject*, PyObject* args, PyObject* keywords) {
    static const char* names[] = {"code", "fmt", nullptr};
    PyObject* code = nullptr;
    PyObject* fmt = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "OO:format", const_cast<char**>(names), &code, &fmt))
        return nullptr;
    CodeBuffer buffer;
    std::string name;
    if (!buffer.acquire(code, "code") || !readText(fmt, "fmt", name)) return nullptr;
    const std::optional<core::ByteFormat> format = core::byteFormatNamed(name);
    // Raw bytes are no text: the bytes object is that form already.
    if (!format || *format == core::ByteFormat::Raw) {
        return PyErr_Format(PyExc_ValueError, "fmt must be one of %s, not %R",
                            namesOf(core::byteFormatNames(), "raw").c_str(), fmt);
    }
    std::string text;
    try {
        text = core::formatBytes(*format, core::Bytes(buffer.bytes().begin(), buffer.bytes().end()));
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    return textObject(text);
}

}  // namespace kovrel::python
