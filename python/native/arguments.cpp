/*
 * Validates Python argument objects for the native module: each reader checks the type, then the
 * value, sets a TypeError or ValueError naming the argument on failure, and writes its output only
 * on success. CodeBuffer holds a Python buffer view until release() or destruction.
 */
#include "python/native/arguments.h"

#include <cstring>

#include "python/native/engine_library.h"

namespace kovrel::python {

bool readBits(PyObject* value, int& mode) {
    // PyLong_Check also accepts bool, so bits=True reads as 1 and is rejected as a wrong value
    // below.
    if (!PyLong_Check(value)) {
        PyErr_Format(PyExc_TypeError, "bits must be 32 or 64, not %.100s", Py_TYPE(value)->tp_name);
        return false;
    }
    const long bits = PyLong_AsLong(value);
    // On overflow the OverflowError is cleared, and the -1 then fails the range check, so a huge
    // int also reports the ValueError with the value's repr.
    if (bits == -1 && PyErr_Occurred()) PyErr_Clear();
    if (bits != ZandrelMode32 && bits != ZandrelMode64) {
        PyErr_Format(PyExc_ValueError, "bits must be 32 or 64, not %R", value);
        return false;
    }
    // A 64-bit request is refused when the loaded engine has no 64-bit mode, and the error names
    // the engine library's path.
    if (bits == ZandrelMode64 && !engine().has64) {
        PyErr_Format(PyExc_ValueError, "bits=64: the engine library %s has no 64-bit mode", engine().path.c_str());
        return false;
    }
    mode = static_cast<int>(bits);
    return true;
}

bool readAddress(PyObject* value, const char* name, int mode, uint64_t& address) {
    if (!PyLong_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be an int, not %.100s", name, Py_TYPE(value)->tp_name);
        return false;
    }
    const unsigned long long v = PyLong_AsUnsignedLongLong(value);
    // Negative ints also come back as all ones with OverflowError set, so -1 is refused here
    // together with values above 64 bits.
    const bool tooBig = v == static_cast<unsigned long long>(-1) && PyErr_Occurred();
    if (tooBig) PyErr_Clear();
    // Bits outside the mode's mask are refused: in 32-bit code 0x100000000 leaves bit 32 set after
    // masking and gives ValueError.
    if (tooBig || (v & ~addressMask(mode)) != 0) {
        PyErr_Format(PyExc_ValueError, "%s must be an address from 0 to %s in %d-bit code, not %R", name,
                     mode == ZandrelMode32 ? "0xFFFFFFFF" : "0xFFFFFFFFFFFFFFFF", mode, value);
        return false;
    }
    address = v;
    return true;
}

bool readText(PyObject* value, const char* name, std::string& text) {
    if (!PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be a str, not %.100s", name, Py_TYPE(value)->tp_name);
        return false;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (utf8 == nullptr) return false;  // lone surrogates: UnicodeEncodeError is set
    // The copy uses the returned size, so NUL characters inside the str are kept.
    text.assign(utf8, static_cast<size_t>(size));
    return true;
}

bool CodeBuffer::acquire(PyObject* value, const char* name) {
    // A str supports no buffer, but it is refused by name first so the message says bytes-like.
    if (PyUnicode_Check(value) || !PyObject_CheckBuffer(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be bytes-like (bytes, bytearray, memoryview), not %.100s", name,
                     Py_TYPE(value)->tp_name);
        return false;
    }
    // Any contiguous buffer, read as bytes whatever its item format.
    if (PyObject_GetBuffer(value, &view_, PyBUF_SIMPLE) != 0) return false;
    // held_ makes release() give the view back at most once, and it makes bytes() return an empty
    // span while nothing is held.
    held_ = true;
    return true;
}

void CodeBuffer::release() {
    if (held_) PyBuffer_Release(&view_);
    held_ = false;
}

}  // namespace kovrel::python
