// Reading the module's arguments into C++ values. Each reader sets the Python error (TypeError
// for a wrong type, ValueError for a wrong value, with the argument's name) and returns false
// when the argument cannot be used.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <span>
#include <string>

namespace kovrel::python {

// bits: 32 or 64 (64 only with an engine that has the mode); the engine's mode constant.
bool readBits(PyObject* value, int& mode);
// An address of the code: a non-negative int that fits the mode's addresses.
bool readAddress(PyObject* value, const char* name, int mode, uint64_t& address);
// A str, as UTF-8.
bool readText(PyObject* value, const char* name, std::string& text);

// The bytes of a bytes-like argument (bytes, bytearray, memoryview, mmap ...), held until the
// object is destroyed. A str is refused: code is bytes, never text.
class CodeBuffer {
public:
    CodeBuffer() = default;
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;
    ~CodeBuffer() { release(); }
    bool acquire(PyObject* value, const char* name);
    void release();
    std::span<const uint8_t> bytes() const {
        return {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(held_ ? view_.len : 0)};
    }

private:
    Py_buffer view_{};
    bool held_ = false;
};

// Address mask of a mode: 32-bit code wraps at 4 GiB.
inline uint64_t addressMask(int mode) { return mode == 32 ? 0xFFFFFFFFull : ~0ull; }

}  // namespace kovrel::python
