/*
 * Keeps the Python classes handed over by _bind and builds result objects from them. bindClasses
 * checks its four arguments, binds Command through bindCommandClass and Statement through
 * bindRecord, then keeps Assembly and the AsmError class. bindRecord checks that the dataclass's
 * field names match the expected list in order and records where each field's slot lies in an
 * instance. makeRecord later allocates an instance and writes each value straight into those
 * offsets, so no record runs __init__. The text and bytes helpers turn engine output into str and
 * bytes.
 */
#include "python/native/python_objects.h"

#include <structmember.h>

#include "python/native/command_object.h"

namespace kovrel::python {
namespace {

// Field names per record class, in declaration order (checked against the class at _bind).
// clang-format off
constexpr const char* kStatementFields[] = {"address", "bytes", "text", "line"};
// clang-format on

struct BoundClass {
    PyTypeObject* type = nullptr;
    // Interned field names, owned by the table; there is room for eight fields.
    PyObject* names[8] = {};
    Py_ssize_t offsets[8] = {};  // where each field's slot lies in an instance
    size_t count = 0;
};

// One bound class per RecordClass value before Count, indexed by the enum's value.
BoundClass gRecords[static_cast<size_t>(RecordClass::Count)];
// Owned references that stay for the life of the process; a later _bind replaces them through
// Py_XSETREF.
PyObject* gAssembly = nullptr;
PyObject* gAsmError = nullptr;

// The class's dataclass fields must be exactly `names`, in that order.
bool bindRecord(PyObject* cls, const char* const* names, size_t count, BoundClass& out) {
    if (!PyType_Check(cls)) {
        PyErr_SetString(PyExc_TypeError, "_bind takes classes");
        return false;
    }
    // A class that is not a dataclass has no such attribute, so the AttributeError is returned to
    // _bind's caller.
    PyObject* fields = PyObject_GetAttrString(cls, "__dataclass_fields__");
    if (fields == nullptr) return false;
    // The size check runs first, so names[i++] never reads past count; PyDict_Next yields keys in
    // insertion order, which for dataclass fields is declaration order.
    const bool same = PyDict_Check(fields) && static_cast<size_t>(PyDict_Size(fields)) == count;
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    size_t i = 0;
    bool ok = same;
    while (ok && PyDict_Next(fields, &pos, &key, &value)) ok = PyUnicode_CompareWithASCIIString(key, names[i++]) == 0;
    Py_DECREF(fields);
    if (!ok) {
        PyErr_Format(PyExc_TypeError, "%.100s has other fields than the extension fills",
                     reinterpret_cast<PyTypeObject*>(cls)->tp_name);
        return false;
    }
    // A frozen dataclass with slots: each field is an object slot of the instance.
    for (size_t n = 0; n < count; ++n) {
        PyObject* name = PyUnicode_InternFromString(names[n]);
        if (name == nullptr) return false;
        Py_XSETREF(out.names[n], name);
        // A borrowed reference; null with no error set means the name is not in the class's own
        // dict.
        PyObject* slot = PyDict_GetItemWithError(reinterpret_cast<PyTypeObject*>(cls)->tp_dict, name);
        if (slot == nullptr || !Py_IS_TYPE(slot, &PyMemberDescr_Type) ||
            reinterpret_cast<PyMemberDescrObject*>(slot)->d_member->type != T_OBJECT_EX) {
            // Keeps the error the lookup already raised instead of covering it.
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_TypeError, "%.100s.%s is no slot (a dataclass with slots=True is needed)",
                             reinterpret_cast<PyTypeObject*>(cls)->tp_name, names[n]);
            return false;
        }
        // makeRecord writes the field's PyObject* at this byte offset from the start of the
        // instance.
        out.offsets[n] = reinterpret_cast<PyMemberDescrObject*>(slot)->d_member->offset;
    }
    Py_INCREF(cls);
    Py_XSETREF(out.type, reinterpret_cast<PyTypeObject*>(cls));
    out.count = count;
    return true;
}

}  // namespace

PyObject* bindClasses(PyObject*, PyObject* args) {
    PyObject* command = nullptr;
    PyObject* statement = nullptr;
    PyObject* assembly = nullptr;
    PyObject* asmError = nullptr;
    // "OOOO" yields four borrowed references.
    if (!PyArg_ParseTuple(args, "OOOO:_bind", &command, &statement, &assembly, &asmError)) return nullptr;
    // Command and Statement are checked by their own binders; here only Assembly and AsmError are
    // checked.
    if (!PyType_Check(assembly) || !PyType_Check(asmError) ||
        !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(asmError),
                          reinterpret_cast<PyTypeObject*>(PyExc_ValueError))) {
        PyErr_SetString(PyExc_TypeError, "_bind takes Command, Statement, Assembly and a ValueError subclass");
        return nullptr;
    }
    if (!bindCommandClass(command) || !bindRecord(statement, kStatementFields, std::size(kStatementFields),
                                                  gRecords[static_cast<size_t>(RecordClass::Statement)]))
        return nullptr;
    // gAsmError is set only at the end of a successful _bind, which is why classesBound tests it
    // alone.
    Py_INCREF(assembly);
    Py_XSETREF(gAssembly, assembly);
    Py_INCREF(asmError);
    Py_XSETREF(gAsmError, asmError);
    Py_RETURN_NONE;
}

bool classesBound() {
    if (gAsmError != nullptr) return true;
    PyErr_SetString(PyExc_RuntimeError, "kovrel._native is used through the kovrel package");
    return false;
}

// Borrowed references; both are null before _bind.
PyObject* assemblyClass() { return gAssembly; }
PyObject* asmErrorClass() { return gAsmError; }

PyObject* makeRecord(RecordClass kind, PyObject* const* values, size_t count) {
    const BoundClass& bound = gRecords[static_cast<size_t>(kind)];
    // ok turns false when Statement is not bound, when the count differs from the bound field
    // count, or when any value is null.
    bool ok = bound.type != nullptr && count == bound.count;
    for (size_t i = 0; i < count; ++i) ok = ok && values[i] != nullptr;
    // object.__new__(cls) with every slot filled as object.__setattr__ would fill it: the
    // instance without running __init__. The slots start empty; each takes its reference.
    PyObject* record = ok ? bound.type->tp_alloc(bound.type, 0) : nullptr;
    if (record == nullptr) {
        // A failed allocation or a null value from a failed conversion already has its error set;
        // an unbound class or a wrong count does not.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "kovrel: record classes are not bound");
        // The references are stolen even on failure, so each one given is released here.
        for (size_t i = 0; i < count; ++i) Py_XDECREF(values[i]);
        return nullptr;
    }
    // Each reference moves into its slot without an extra incref. For Statement, values[2] goes to
    // the offset recorded for "text".
    for (size_t i = 0; i < count; ++i)
        *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(record) + bound.offsets[i]) = values[i];
    return record;
}

PyObject* textObject(std::string_view text) {
    // "replace" turns each byte that is not valid UTF-8 into U+FFFD instead of failing.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

PyObject* textOrNone(std::string_view text) {
    // Returns a new reference to None.
    if (text.empty()) Py_RETURN_NONE;
    return textObject(text);
}

PyObject* bytesObject(const uint8_t* bytes, size_t count) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes), static_cast<Py_ssize_t>(count));
}

}  // namespace kovrel::python
