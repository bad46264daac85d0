#include "python/native/text_cache.h"

#include <array>
#include <functional>

#include "python/native/python_objects.h"

namespace kovrel::python {
namespace {

// Direct-mapped: a text goes to the slot its hash names and pushes out what was there.
constexpr size_t kSlots = 4096;

struct Slot {
    std::string text;
    PyObject* object = nullptr;
};

// Lives as long as the process: the module is never unloaded.
std::array<Slot, kSlots>& slots() {
    static auto* table = new std::array<Slot, kSlots>();
    return *table;
}

}  // namespace

PyObject* cachedText(std::string_view text) {
    Slot& slot = slots()[std::hash<std::string_view>{}(text) & (kSlots - 1)];
    if (slot.object != nullptr && slot.text == text) return Py_NewRef(slot.object);
    PyObject* object = textObject(text);
    if (object == nullptr) return nullptr;
    slot.text.assign(text);
    Py_XSETREF(slot.object, Py_NewRef(object));
    return object;
}

}  // namespace kovrel::python
