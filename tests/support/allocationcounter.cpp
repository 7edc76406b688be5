#include "support/allocationcounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};
std::atomic<long> live_blocks{0};

void* counted_malloc(std::size_t size) noexcept
{
    void* block = std::malloc(size ? size : 1);
    if (block) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        live_blocks.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

// Out of line, so the compiler never pairs a free() it can see with a new
// expression it cannot, and warns of a mismatch.
[[gnu::noinline]] void release(void* block) noexcept
{
    if (!block)
        return;
    live_blocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

long test::heap_allocations()
{
    return allocations.load(std::memory_order_relaxed);
}

long test::live_heap_blocks()
{
    return live_blocks.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    if (void* block = counted_malloc(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The standard library's temporary buffers use the nothrow forms; they must
// come from the same heap as the frees below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
