// disasm and disasm_iter: one Command per decoded command, with the text kovrel-cli disasm
// writes (it reads back through asm), the engine's error or comment, and the branch or
// RIP-relative target.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "core/readable_listing.h"
#include "python/native/arguments.h"
#include "python/native/command_object.h"
#include "python/native/engine_library.h"
#include "python/native/functions.h"
#include "python/native/python_objects.h"
#include "python/native/text_cache.h"

namespace kovrel::python {
namespace {

// The largest count one engine call takes; no command is near that long.
constexpr size_t kMaxCall = 0xFFFFFFFFu;

// One command as the engine lists it; the texts point into `listing`.
struct Decoded {
    ZandrelListing listing;
    size_t length = 0;
    char text[core::kReadableListingRoom];
    size_t textSize = 0;
    std::string_view note;  // the error or the comment, or empty
    bool noteIsError = false;
    std::optional<uint64_t> target;
};

std::string_view fieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// One command at `offset`; false with the Python error set when the engine gives no length.
bool decodeOne(std::span<const uint8_t> code, size_t offset, uint64_t address, int mode, Decoded& out) {
    const Engine& e = engine();
    const size_t left = code.size() - offset;
    const unsigned count = static_cast<unsigned>(std::min(left, kMaxCall));
    ZandrelListing& listing = out.listing;
    const int n = e.disasmEx(code.data() + offset, count, address, mode, DisasmModeListing, &listing);
    if (n <= 0) {
        PyErr_Format(PyExc_RuntimeError, "the engine decoded nothing at offset %zu: %s", offset,
                     fieldText(listing.errorText, sizeof listing.errorText).data());
        return false;
    }
    out.length = std::min(static_cast<size_t>(n), left);
    // Only relative jumps and RIP-relative operands (each sets a target or notes a zero one)
    // need the operands: the target, and whether a near jump would have reached as a short one.
    ZandrelCommand decoded;
    decoded.errorCode = ErrNone;
    decoded.operandCount = 0;
    if (listing.jumpTarget != 0 || listing.hasZeroConstant != 0 || listing.ripRelative != 0) {
        e.disasmCommand(code.data() + offset, count, address, mode, &decoded);
    }
    out.textSize = core::writeReadableListing(out.text, listing, decoded);
    const std::string_view comment = fieldText(listing.commentText, sizeof listing.commentText);
    out.noteIsError = listing.errorCode != ErrNone;
    out.note = out.noteIsError && comment.empty() ? fieldText(listing.errorText, sizeof listing.errorText) : comment;
    out.target = core::commandTarget(decoded);
    return true;
}

PyObject* makeCommand(const Decoded& d, const uint8_t* bytes, uint64_t address) {
    DecodedFields fields;
    fields.address = address;
    fields.bytes = bytes;
    fields.length = d.length;
    // A text with a branch target or a RIP-relative address is mostly one of its kind: made
    // apart, it would only push shared texts out of the cache.
    fields.text = d.target ? textObject({d.text, d.textSize}) : cachedText({d.text, d.textSize});
    fields.noteIsError = d.noteIsError;
    fields.note = d.note.empty() ? nullptr : cachedText(d.note);
    fields.target = d.target;
    if (fields.note == nullptr && PyErr_Occurred()) Py_CLEAR(fields.text);
    return newCommand(fields);
}

bool readDisasmArguments(const char* function, PyObject* args, PyObject* keywords, CodeBuffer& code, int& mode,
                         uint64_t& base) {
    static const char* names[] = {"code", "bits", "base", nullptr};
    PyObject* codeObject = nullptr;
    PyObject* bits = nullptr;
    PyObject* baseObject = nullptr;
    const std::string format = std::string("O|OO:") + function;
    if (!PyArg_ParseTupleAndKeywords(args, keywords, format.c_str(), const_cast<char**>(names), &codeObject, &bits,
                                     &baseObject))
        return false;
    if (!classesBound() || !code.acquire(codeObject, "code")) return false;
    mode = ZandrelMode32;
    base = 0;
    if (bits != nullptr && !readBits(bits, mode)) return false;
    return baseObject == nullptr || readAddress(baseObject, "base", mode, base);
}

// ---- the iterator

struct DisasmIterator {
    PyObject_HEAD CodeBuffer* code;
    size_t offset;
    uint64_t base;
    int mode;
};

void iteratorDealloc(PyObject* self) {
    delete reinterpret_cast<DisasmIterator*>(self)->code;
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);  // instances of a heap type hold a reference to it
}

PyObject* iteratorNext(PyObject* self) {
    DisasmIterator& it = *reinterpret_cast<DisasmIterator*>(self);
    if (it.code == nullptr) return nullptr;
    const std::span<const uint8_t> code = it.code->bytes();
    if (it.offset >= code.size()) {
        // Done: the buffer is let go at once, so a bytearray can be resized again.
        delete it.code;
        it.code = nullptr;
        return nullptr;
    }
    Decoded d;
    const uint64_t address = (it.base + it.offset) & addressMask(it.mode);
    if (!decodeOne(code, it.offset, address, it.mode, d)) return nullptr;
    PyObject* command = makeCommand(d, code.data() + it.offset, address);
    if (command != nullptr) it.offset += d.length;
    return command;
}

// clang-format off
PyType_Slot kIteratorSlots[] = {
    {Py_tp_dealloc,  reinterpret_cast<void*>(iteratorDealloc)},
    {Py_tp_iter,     reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(iteratorNext)},
    {Py_tp_doc,      const_cast<char*>("Commands of a buffer, decoded one at a time (see kovrel.disasm_iter).")},
    {0, nullptr},
};
// clang-format on
PyType_Spec kIteratorSpec = {"kovrel._native.DisasmIterator", sizeof(DisasmIterator), 0, Py_TPFLAGS_DEFAULT,
                             kIteratorSlots};
PyTypeObject* gIteratorType = nullptr;

}  // namespace

bool readyDisasmIterator(PyObject* module) {
    PyObject* type = PyType_FromSpec(&kIteratorSpec);
    if (type == nullptr) return false;
    gIteratorType = reinterpret_cast<PyTypeObject*>(type);
    // The module keeps the type alive for as long as the process runs.
    return PyModule_AddObjectRef(module, "DisasmIterator", type) == 0;
}

PyObject* disasm(PyObject*, PyObject* args, PyObject* keywords) {
    CodeBuffer buffer;
    int mode = ZandrelMode32;
    uint64_t base = 0;
    if (!readDisasmArguments("disasm", args, keywords, buffer, mode, base)) return nullptr;
    const std::span<const uint8_t> code = buffer.bytes();
    PyObject* list = PyList_New(0);
    Decoded d;
    // The commands hold no other objects, so they can never form a cycle: the collector
    // would only walk the growing list again and again.
    const int collecting = PyGC_Disable();
    for (size_t offset = 0; list != nullptr && offset < code.size(); offset += d.length) {
        const uint64_t address = (base + offset) & addressMask(mode);
        PyObject* command =
            decodeOne(code, offset, address, mode, d) ? makeCommand(d, code.data() + offset, address) : nullptr;
        if (command == nullptr || PyList_Append(list, command) != 0) Py_CLEAR(list);
        Py_XDECREF(command);
    }
    if (collecting) PyGC_Enable();
    return list;
}

PyObject* disasmIter(PyObject*, PyObject* args, PyObject* keywords) {
    DisasmIterator* it = PyObject_New(DisasmIterator, gIteratorType);
    if (it == nullptr) return nullptr;
    it->offset = 0;
    // The iterator holds the buffer until it is done or destroyed.
    it->code = new (std::nothrow) CodeBuffer();
    if (it->code == nullptr) {
        Py_DECREF(it);
        return PyErr_NoMemory();
    }
    if (!readDisasmArguments("disasm_iter", args, keywords, *it->code, it->mode, it->base)) {
        Py_DECREF(it);
        return nullptr;
    }
    return reinterpret_cast<PyObject*>(it);
}

}  // namespace kovrel::python
