/*
 * Defines CommandBase, the storage type under the package's Command dataclass, and the accessors
 * that read and write its seven fields. A command from newCommand is compact: address, target, up
 * to 15 bytes and a length packed into state stay C values, text and note are str references, and
 * each read makes a new int or bytes. A write through setField first boxes the command, moving
 * every field into an array of references, after which state is only kBoxed; objects from baseNew
 * start boxed. readyCommandBase must run before bindCommandClass, and until a bind succeeds
 * newCommand gives only errors.
 */
#include "python/native/command_object.h"

#include <cstring>
#include <iterator>

namespace kovrel::python {
namespace {

// A field's index is both the closure of its accessor and its slot in values; the order must match
// kFieldNames and the dataclass field order that sameFields checks.
enum Field { kAddress, kBytes, kText, kLength, kError, kComment, kTarget, kFieldCount };
constexpr const char* kFieldNames[kFieldCount] = {"address", "bytes", "text", "length", "error", "comment", "target"};

// Bits of CommandObject::state above the length.
constexpr uint8_t kLengthMask = 0x0F;
// The flag bits sit above kLengthMask, whose four bits hold lengths 0 to 15; once boxed, state is
// only kBoxed and none of these bits is set.
constexpr uint8_t kHasTarget = 0x10;
constexpr uint8_t kNoteIsError = 0x20;
constexpr uint8_t kBoxed = 0x40;  // the fields are objects, in `values`
// Fifteen is the most the four length bits hold; newCommand boxes a longer command.
constexpr size_t kMaxInlineBytes = 15;

// After the header the fields take 8+8+8+8+15+1 = 48 bytes, so the assert holds with a 16-byte
// header; which union member is live is told only by kBoxed in state, and clearFields, traverse
// and clear check it first.
struct CommandObject {
    PyObject ob_base;  // PyObject_HEAD
    uint64_t address;
    uint64_t target;
    union {
        PyObject* text;     // a str
        PyObject** values;  // boxed: kFieldCount references, null where a field is unset
    };
    PyObject* note;  // null, or the error or the comment (a str)
    uint8_t bytes[kMaxInlineBytes];
    uint8_t state;
};
// The object a decoded command costs, besides the collector's header.
static_assert(sizeof(CommandObject) == 64);

// gBaseType is set by readyCommandBase; gCommandClass holds a strong reference to the class of the
// last successful bind.
PyTypeObject* gBaseType = nullptr;
PyTypeObject* gCommandClass = nullptr;

CommandObject* asCommand(PyObject* self) { return reinterpret_cast<CommandObject*>(self); }

// Gives the note only when its kind matches the one asked for, else None: a comment stored with
// kNoteIsError clear reads as comment and leaves error None.
PyObject* noteIf(const CommandObject& c, bool error) {
    const bool isError = (c.state & kNoteIsError) != 0;
    return Py_NewRef(c.note != nullptr && isError == error ? c.note : Py_None);
}

// A new reference to the field's value; null with AttributeError for a field not set yet.
PyObject* fieldValue(const CommandObject& c, int field) {
    // A boxed command keeps unset fields as null slots; Py_XNewRef then returns null with the
    // AttributeError just set.
    if ((c.state & kBoxed) != 0) {
        PyObject* value = c.values[field];
        if (value == nullptr)
            PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '%s'", Py_TYPE(&c)->tp_name,
                         kFieldNames[field]);
        return Py_XNewRef(value);
    }
    // An inline command builds a new object on each read; the default case is kTarget, where
    // kHasTarget tells an absent target (None) from one at address 0, since target holds 0 for
    // both.
    const size_t length = c.state & kLengthMask;
    switch (field) {
        case kAddress: return PyLong_FromUnsignedLongLong(c.address);
        case kBytes:
            return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(c.bytes), static_cast<Py_ssize_t>(length));
        case kText: return Py_NewRef(c.text);
        case kLength: return PyLong_FromSize_t(length);
        case kError: return noteIf(c, true);
        case kComment: return noteIf(c, false);
        default: return (c.state & kHasTarget) != 0 ? PyLong_FromUnsignedLongLong(c.target) : Py_NewRef(Py_None);
    }
}

// Zeroed, so every field starts unset.
PyObject** newValues() { return static_cast<PyObject**>(PyMem_Calloc(kFieldCount, sizeof(PyObject*))); }

// Releases whatever the current form owns; values is left null, so a second call finds nothing to
// release.
void clearFields(CommandObject& c) {
    if ((c.state & kBoxed) != 0) {
        if (c.values != nullptr) {
            for (int i = 0; i < kFieldCount; ++i) Py_CLEAR(c.values[i]);
            PyMem_Free(c.values);
        }
        c.values = nullptr;
    } else {
        Py_CLEAR(c.text);
        Py_CLEAR(c.note);
    }
}

// Turns a decoded command into one whose fields are objects, before a field is written.
bool box(CommandObject& c) {
    if ((c.state & kBoxed) != 0) return true;
    PyObject** values = newValues();
    if (values == nullptr) {
        PyErr_NoMemory();
        return false;
    }
    // Every value is built from the inline state before clearFields lets go of text and note; if
    // one fails, those built are released and the command stays inline and unchanged.
    for (int i = 0; i < kFieldCount; ++i) {
        values[i] = fieldValue(c, i);
        if (values[i] == nullptr) {
            for (int j = 0; j < i; ++j) Py_DECREF(values[j]);
            PyMem_Free(values);
            return false;
        }
    }
    clearFields(c);
    c.values = values;
    // Setting state to kBoxed alone drops the length and flag bits, which now live in values.
    c.state = kBoxed;
    return true;
}

// The closure carries the field's index, set in kFieldAccess.
PyObject* getField(PyObject* self, void* closure) {
    return fieldValue(*asCommand(self), static_cast<int>(reinterpret_cast<intptr_t>(closure)));
}

// object.__setattr__ and object.__delattr__, as the dataclass's __init__ uses them.
int setField(PyObject* self, PyObject* value, void* closure) {
    CommandObject& c = *asCommand(self);
    // Any write or delete boxes the command first, so inline storage is never written; a null
    // value is a delete, refused with AttributeError for a field that is unset.
    if (!box(c)) return -1;
    const int field = static_cast<int>(reinterpret_cast<intptr_t>(closure));
    if (value == nullptr && c.values[field] == nullptr) {
        PyErr_SetString(PyExc_AttributeError, kFieldNames[field]);
        return -1;
    }
    Py_XSETREF(c.values[field], Py_XNewRef(value));
    // Any object may be stored now, this one too: the collector must see the command.
    if (!PyObject_GC_IsTracked(self)) PyObject_GC_Track(self);
    return 0;
}

// clang-format off
PyGetSetDef kFieldAccess[kFieldCount] = {
    {kFieldNames[kAddress], getField, setField, nullptr, reinterpret_cast<void*>(kAddress)},
    {kFieldNames[kBytes],   getField, setField, nullptr, reinterpret_cast<void*>(kBytes)},
    {kFieldNames[kText],    getField, setField, nullptr, reinterpret_cast<void*>(kText)},
    {kFieldNames[kLength],  getField, setField, nullptr, reinterpret_cast<void*>(kLength)},
    {kFieldNames[kError],   getField, setField, nullptr, reinterpret_cast<void*>(kError)},
    {kFieldNames[kComment], getField, setField, nullptr, reinterpret_cast<void*>(kComment)},
    {kFieldNames[kTarget],  getField, setField, nullptr, reinterpret_cast<void*>(kTarget)},
};
// clang-format on

// Command(...) and unpickling: an object with no field set, filled by the dataclass's __init__.
PyObject* baseNew(PyTypeObject* type, PyObject*, PyObject*) {
    // The array is allocated before the object so a failure leaves no half-made instance; state is
    // only kBoxed, so every field reads as unset until the dataclass's __init__ writes it.
    PyObject** values = newValues();
    if (values == nullptr) return PyErr_NoMemory();
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) {
        PyMem_Free(values);
        return nullptr;
    }
    asCommand(self)->values = values;
    asCommand(self)->note = nullptr;
    asCommand(self)->state = kBoxed;
    return self;
}

// Only boxed values can hold arbitrary objects; an inline command holds only str references
// besides its type.
int baseTraverse(PyObject* self, visitproc visit, void* arg) {
    const CommandObject& c = *asCommand(self);
    if ((c.state & kBoxed) != 0 && c.values != nullptr) {
        for (int i = 0; i < kFieldCount; ++i) Py_VISIT(c.values[i]);
    }
    Py_VISIT(Py_TYPE(self));  // instances of a heap type hold a reference to it
    return 0;
}

// Clears the references but keeps the array, which dealloc frees through clearFields.
int baseClear(PyObject* self) {
    CommandObject& c = *asCommand(self);
    if ((c.state & kBoxed) != 0 && c.values != nullptr) {
        for (int i = 0; i < kFieldCount; ++i) Py_CLEAR(c.values[i]);
    }
    return 0;
}

void baseDealloc(PyObject* self) {
    // Untracked before the fields go so the collector never walks a half-cleared object; the type
    // is released after tp_free, as the instance held a reference to it.
    PyObject_GC_UnTrack(self);
    clearFields(*asCommand(self));
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// clang-format off
PyType_Slot kBaseSlots[] = {
    {Py_tp_new,      reinterpret_cast<void*>(baseNew)},
    {Py_tp_dealloc,  reinterpret_cast<void*>(baseDealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(baseTraverse)},
    {Py_tp_clear,    reinterpret_cast<void*>(baseClear)},
    {Py_tp_doc,      const_cast<char*>("The storage of kovrel.Command.")},
    {0, nullptr},
};
// clang-format on
PyType_Spec kBaseSpec = {"kovrel._native.CommandBase", sizeof(CommandObject), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, kBaseSlots};

// Compares the keys of __dataclass_fields__, in the dict's order, with kFieldNames one by one; a
// class without that attribute gives false with the lookup's error left set, which
// bindCommandClass passes on.
bool sameFields(PyObject* cls) {
    PyObject* fields = PyObject_GetAttrString(cls, "__dataclass_fields__");
    if (fields == nullptr) return false;
    bool same = PyDict_Check(fields) && PyDict_Size(fields) == kFieldCount;
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    for (int i = 0; same && PyDict_Next(fields, &pos, &key, &value); ++i)
        same = PyUnicode_CompareWithASCIIString(key, kFieldNames[i]) == 0;
    Py_DECREF(fields);
    return same;
}

}  // namespace

bool readyCommandBase(PyObject* module) {
    PyObject* type = PyType_FromSpec(&kBaseSpec);
    if (type == nullptr) return false;
    gBaseType = reinterpret_cast<PyTypeObject*>(type);
    // The module keeps the type alive for as long as the process runs.
    return PyModule_AddObjectRef(module, "CommandBase", type) == 0;
}

bool bindCommandClass(PyObject* cls) {
    if (!PyType_Check(cls) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(cls), gBaseType)) {
        PyErr_SetString(PyExc_TypeError, "_bind: Command must be a subclass of kovrel._native.CommandBase");
        return false;
    }
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
    // An equal tp_basicsize means the subclass adds no storage of its own; the message is set only
    // when sameFields left no error.
    if (!sameFields(cls) || type->tp_basicsize != gBaseType->tp_basicsize) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError,
                         "%.100s must be a dataclass with the fields the extension fills and __slots__ = ()",
                         type->tp_name);
        return false;
    }
    // The fields' accessors go on the class only now: the dataclass decorator would take an
    // inherited descriptor for a default value.
    for (PyGetSetDef& access : kFieldAccess) {
        // Each descriptor is made on gBaseType and set on cls; the first failure returns false
        // with its error.
        PyObject* descriptor = PyDescr_NewGetSet(gBaseType, &access);
        const bool set = descriptor != nullptr && PyObject_SetAttrString(cls, access.name, descriptor) == 0;
        Py_XDECREF(descriptor);
        if (!set) return false;
    }
    // The new class is referenced before Py_XSETREF releases the previously bound one.
    Py_INCREF(cls);
    Py_XSETREF(gCommandClass, type);
    return true;
}

PyObject* newCommand(const DecodedFields& fields) {
    // Both references are taken over on every path: a null text means it could not be made and its
    // error is already set; otherwise a missing bind is reported as RuntimeError.
    if (gCommandClass == nullptr || fields.text == nullptr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "kovrel: the Command class is not bound");
        Py_XDECREF(fields.text);
        Py_XDECREF(fields.note);
        return nullptr;
    }
    // Not tracked by the collector: a decoded command holds only str objects.
    CommandObject* c = PyObject_GC_New(CommandObject, gCommandClass);
    if (c == nullptr) {
        Py_DECREF(fields.text);
        Py_XDECREF(fields.note);
        return nullptr;
    }
    c->address = fields.address;
    c->target = fields.target.value_or(0);
    c->note = fields.note;
    // The inline form copies the bytes into the object and packs the length with the flags: length
    // 5 with a target and a comment gives state 0x05 | 0x10 = 0x15.
    if (fields.length <= kMaxInlineBytes) {
        c->text = fields.text;
        std::memcpy(c->bytes, fields.bytes, fields.length);
        c->state = static_cast<uint8_t>(fields.length | (fields.target ? kHasTarget : 0) |
                                        (fields.noteIsError ? kNoteIsError : 0));
        return reinterpret_cast<PyObject*>(c);
    }
    // A longer command (a run of prefixes in 32-bit code) keeps its fields as objects.
    c->text = fields.text;
    c->state = static_cast<uint8_t>((fields.target ? kHasTarget : 0) | (fields.noteIsError ? kNoteIsError : 0));
    PyObject** values = newValues();
    if (values == nullptr) {
        // state is not boxed yet, so dealloc's clearFields releases the text and note the command
        // took over.
        Py_DECREF(c);
        return PyErr_NoMemory();
    }
    values[kAddress] = PyLong_FromUnsignedLongLong(fields.address);
    values[kBytes] =
        PyBytes_FromStringAndSize(reinterpret_cast<const char*>(fields.bytes), static_cast<Py_ssize_t>(fields.length));
    values[kText] = Py_NewRef(fields.text);
    values[kLength] = PyLong_FromSize_t(fields.length);
    values[kError] = noteIf(*c, true);
    values[kComment] = noteIf(*c, false);
    values[kTarget] = fieldValue(*c, kTarget);
    clearFields(*c);
    c->values = values;
    c->state = kBoxed;
    bool ok = true;
    // The values are built unchecked and tested together: a null one left its error, and dealloc
    // frees the array with the values that were made.
    for (int i = 0; i < kFieldCount; ++i) ok = ok && values[i] != nullptr;
    if (!ok) {
        Py_DECREF(c);
        return nullptr;
    }
    return reinterpret_cast<PyObject*>(c);
}

}  // namespace kovrel::python
