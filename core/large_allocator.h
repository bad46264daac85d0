// An allocator for the snippet layer's per-statement tables, which reach megabytes for long
// snippets: blocks of 256 KiB and more are mapped on their own, rounded up to 2 MiB, and
// offered to the kernel as huge pages, so filling them costs a fault per 2 MiB instead of one
// per 4 KiB (a fault costs about as much as clearing a few hundred KiB on a virtual machine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovrel::core {

template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
#if defined(__linux__)
        if (const size_t bytes = mappedSize(n)) {
            // Huge pages only cover 2 MiB-aligned ranges: map a page more and keep the aligned part.
            void* p = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            const auto start = reinterpret_cast<uintptr_t>(p);
            const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
            if (aligned != start) ::munmap(p, aligned - start);
            if (const size_t tail = kHugePage - (aligned - start))
                ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
            ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);  // a hint: 4 KiB pages work too
            return reinterpret_cast<T*>(aligned);
        }
#endif
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, size_t n) noexcept {
#if defined(__linux__)
        if (const size_t bytes = mappedSize(n)) {
            ::munmap(p, bytes);
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    static constexpr size_t kMapped = size_t{256} << 10;  // smaller blocks stay on the heap
    // The mapping's size for n elements, rounded to huge pages; 0 for blocks left to the heap.
    static size_t mappedSize(size_t n) {
        if (n > (SIZE_MAX - 2 * kHugePage) / sizeof(T)) return 0;  // too big: the heap refuses it
        const size_t bytes = n * sizeof(T);
        return bytes < kMapped ? 0 : (bytes + kHugePage - 1) / kHugePage * kHugePage;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace kovrel::core
