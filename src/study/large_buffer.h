#pragma once
// An allocator for the few very large buffers of a decoding (the event list of a full unit
// memory runs to tens of megabytes). Large blocks are aligned to 2 MB and, on Linux, offered to
// the kernel for transparent huge pages, so that filling them costs a few dozen page faults
// instead of tens of thousands. Small blocks use the ordinary allocator.

#include "platform.h"

#include <cstddef>
#include <new>

namespace corvanta {

template <typename T>
struct LargeBufferAllocator {
    using value_type = T;

    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kLargeBlock = std::size_t{4} << 20;  // below this: ordinary allocation

    LargeBufferAllocator() noexcept = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* block = ::operator new (rounded, std::align_val_t{kHugePage});
        platform::AdviseHugePages(block, rounded);  // a hint; failure changes nothing
        return static_cast<T*>(block);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock) {
            ::operator delete(p);
        } else {
            ::operator delete (p, std::align_val_t{kHugePage});
        }
    }

    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace corvanta
