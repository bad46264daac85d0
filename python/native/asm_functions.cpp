// asm and assemble: a snippet (commands split by newlines or "|", labels, data, expressions)
// through the core's snippet layer, as kovrel-cli asm assembles it. Errors become
// kovrel.AsmError with the line, the column (in characters, from 1), the message and the text.
#include <cstring>
#include <new>
#include <string>

#include "core/snippet.h"
#include "python/native/arguments.h"
#include "python/native/engine_library.h"
#include "python/native/functions.h"
#include "python/native/python_objects.h"

namespace kovrel::python {
namespace {

// The str to assemble together with the snippet options that readAsmArguments fills in.
struct AsmArguments {
    std::string text;
    core::SnippetOptions options;
};

bool readAsmArguments(const char* function, PyObject* args, PyObject* keywords, AsmArguments& out) {
    static const char* names[] = {"text", "bits", "base", "shortest", nullptr};
    PyObject* text = nullptr;
    PyObject* bits = nullptr;
    PyObject* base = nullptr;
    int shortest = 1;
    // text is required, bits and base are optional objects, and shortest is read for truth; after
    // ":" comes the function's name, which Python puts into argument errors.
    const std::string format = std::string("O|OOp:") + function;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, format.c_str(), const_cast<char**>(names), &text, &bits, &base,
                                     &shortest))
        return false;
    // Defaults when an argument is left out: mode ZandrelMode32, base 0, and shortest true.
    int mode = ZandrelMode32;
    uint64_t address = 0;
    if (!classesBound() || !readText(text, "text", out.text)) return false;
    // bits is read before base because the allowed range of base depends on the mode.
    if (bits != nullptr && !readBits(bits, mode)) return false;
    if (base != nullptr && !readAddress(base, "base", mode, address)) return false;
    out.options.bits = mode;
    out.options.base = address;
    out.options.shortest = shortest != 0;
    return true;
}

// UTF-8 characters that end at or before a byte offset of the line: an offset inside a
// character counts as that character's column.
size_t charactersBefore(std::string_view line, size_t offset) {
    // Counts only the characters that end at or before offset: in "aé", offset 2 falls inside é
    // (bytes 1 and 2), so a counts and é does not, giving 1 and column 2 for é.
    size_t count = 0;
    for (size_t i = 0; i < line.size();) {
        size_t next = i + 1;
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
        if (next > offset) break;
        ++count;
        i = next;
    }
    return count;
}

void raiseAsmError(size_t line, size_t column, std::string_view message, std::string_view text) {
    // "N" hands both new str objects to the call, so they need no separate decref; the AsmError
    // instance that comes back is raised as its own class.
    PyObject* error = PyObject_CallFunction(asmErrorClass(), "NnnN", textObject(message), static_cast<Py_ssize_t>(line),
                                            static_cast<Py_ssize_t>(column), textObject(text));
    if (error == nullptr) return;
    PyErr_SetObject(asmErrorClass(), error);
    // PyErr_SetObject takes its own reference to the error, so this one is dropped.
    Py_DECREF(error);
}

// A NUL would end the command the engine reads: refused where it stands.
bool refuseNul(std::string_view text) {
    const size_t at = text.find('\0');
    if (at == std::string_view::npos) return true;
    // For "nop\nmo\0v" the NUL is at 6 and its line starts at 4, so line becomes 2, lineText is
    // "mo\0v" and the column is 2 characters before it plus 1, which is 3.
    const size_t lineStart = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    size_t line = 1;
    for (size_t i = 0; i < lineStart; ++i) line += text[i] == '\n';
    const std::string_view lineText = text.substr(lineStart, lineEnd - lineStart);
    raiseAsmError(line, charactersBefore(lineText, at - lineStart) + 1, "NUL character in the text", lineText);
    return false;
}

// The snippet's error as the exception: ValueError for a fault of the options (line 0),
// AsmError for one of the text.
void raiseSnippetError(const core::SnippetError& e) {
    if (e.line == 0) {
        PyErr_SetString(PyExc_ValueError, e.message.c_str());
        return;
    }
    // The statement is shown when the core gives one, otherwise the whole line; a trailing \r from
    // CRLF text is dropped from what is shown.
    std::string_view text = e.statement.empty() ? std::string_view(e.lineText) : std::string_view(e.statement);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The column is measured in lineText, the text e.offset refers to, even when the statement is
    // the text shown.
    raiseAsmError(e.line, charactersBefore(e.lineText, e.offset) + 1, e.message, text);
}

// Assembles with the interpreter's lock let go: the core touches no Python object.
bool assembleText(const AsmArguments& a, core::Snippet& result) {
    // The NUL check runs before the lock is let go, because it raises a Python exception.
    if (!refuseNul(a.text)) return false;
    bool failed = false;
    // No C++ exception may leave the block, which must take the lock back, so bad_alloc only sets
    // a flag and MemoryError is raised once the lock is held again.
    Py_BEGIN_ALLOW_THREADS try {
        result = core::assembleSnippet(engine().assembleEx, a.text, a.options);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    Py_END_ALLOW_THREADS if (failed) {
        PyErr_NoMemory();
        return false;
    }
    if (result.error) {
        raiseSnippetError(*result.error);
        return false;
    }
    return true;
}

PyObject* statementList(const core::Snippet& s) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(s.lines.size()));
    // One Statement record per listed line: address, the line's bytes cut from the code at its
    // offset, text and line number. If a record cannot be built, the list is cleared and the loop
    // stops, so null is returned.
    for (size_t i = 0; list != nullptr && i < s.lines.size(); ++i) {
        const core::SnippetLine& l = s.lines[i];
        PyObject* values[] = {
            PyLong_FromUnsignedLongLong(l.address),
            bytesObject(s.code.data() + l.offset, l.size),
            textObject(l.text),
            PyLong_FromSize_t(l.line),
        };
        PyObject* statement = makeRecord(RecordClass::Statement, values, std::size(values));
        if (statement == nullptr) {
            Py_CLEAR(list);
        } else {
            // PyList_SET_ITEM takes over the statement's reference.
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), statement);
        }
    }
    return list;
}

PyObject* labelDictionary(const core::Snippet& s) {
    PyObject* labels = PyDict_New();
    for (size_t i = 0; labels != nullptr && i < s.labels.size(); ++i) {
        PyObject* name = textObject(s.labels[i].name);
        PyObject* address = PyLong_FromUnsignedLongLong(s.labels[i].address);
        // PyDict_SetItem takes no references, so both the name and the address are dropped after
        // each try. Any failure clears the dictionary and ends the loop.
        if (name == nullptr || address == nullptr || PyDict_SetItem(labels, name, address) != 0) Py_CLEAR(labels);
        Py_XDECREF(name);
        Py_XDECREF(address);
    }
    return labels;
}

}  // namespace

PyObject* assembleToBytes(PyObject*, PyObject* args, PyObject* keywords) {
    AsmArguments a;
    if (!readAsmArguments("asm", args, keywords, a)) return nullptr;
    // Only the bytes are returned, so no per-line listing is requested from the core.
    a.options.listing = false;
    core::Snippet result;
    if (!assembleText(a, result)) return nullptr;
    return bytesObject(result.code.data(), result.code.size());
}

PyObject* assemble(PyObject*, PyObject* args, PyObject* keywords) {
    AsmArguments a;
    if (!readAsmArguments("assemble", args, keywords, a)) return nullptr;
    // The listing gives the per-line records that statementList turns into Statement objects.
    a.options.listing = true;
    core::Snippet result;
    if (!assembleText(a, result)) return nullptr;
    PyObject* code = bytesObject(result.code.data(), result.code.size());
    PyObject* labels = labelDictionary(result);
    PyObject* lines = statementList(result);
    PyObject* assembly = nullptr;
    if (code != nullptr && labels != nullptr && lines != nullptr) {
        // The Assembly object is built from code, labels and lines only when all three exist; the
        // call does not take over their references, so all three are released below whether or not
        // it succeeded.
        assembly = PyObject_CallFunctionObjArgs(assemblyClass(), code, labels, lines, nullptr);
    }
    Py_XDECREF(code);
    Py_XDECREF(labels);
    Py_XDECREF(lines);
    return assembly;
}

}  // namespace kovrel::python
