#include "python/native/text_cache.h"

#include <cstdint>
#include <cstring>

#include "python/native/python_objects.h"

namespace kovrel::python {
namespace {

// Direct-mapped: a text goes to the slot its hash names and pushes out what was there. A slot
// is a cache line with the text in it, so a hit reads no memory but the slot and the str.
constexpr size_t kSlotBits = 12;
constexpr size_t kLongestCached = 55;

struct Slot {
    PyObject* object = nullptr;
    uint8_t size = 0;
    char text[kLongestCached] = {};
};
static_assert(sizeof(Slot) == 64);

// Lives as long as the process: the module is never unloaded.
Slot* slots() {
    static Slot* table = new Slot[size_t{1} << kSlotBits];
    return table;
}

// The slot of a text of at most kLongestCached characters: its words mixed by multiplication.
size_t slotOf(std::string_view text) {
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    uint64_t hash = text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ word) * kMix;
    }
    if (i < text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, text.size() - i);
        hash = (hash ^ word) * kMix;
    }
    return static_cast<size_t>((hash ^ (hash >> 29)) * kMix >> (64 - kSlotBits));
}

}  // namespace

PyObject* cachedText(std::string_view text) {
    if (text.size() > kLongestCached) return textObject(text);
    Slot& slot = slots()[slotOf(text)];
    if (slot.object != nullptr && slot.size == text.size() && std::memcmp(slot.text, text.data(), text.size()) == 0)
        return Py_NewRef(slot.object);
    PyObject* object = textObject(text);
    if (object == nullptr) return nullptr;
    std::memcpy(slot.text, text.data(), text.size());
    slot.size = static_cast<uint8_t>(text.size());
    Py_XSETREF(slot.object, Py_NewRef(object));
    return object;
}

}  // namespace kovrel::python
