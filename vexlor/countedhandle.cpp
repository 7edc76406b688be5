/*
 * Keeps the process-wide reference counts behind CountedHandle in one vector, whose free slots
 * form a linked list threaded through the counts themselves. Every operation holds the recursive
 * mutex, so handles on different threads can share slots.
 */
#include "vexlor/countedhandle.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace vlx {

ReferenceCountPool& ReferenceCountPool::instance()
{
    static ReferenceCountPool pool;
    return pool;
}

std::int32_t ReferenceCountPool::allocate_count_slot()
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    auto length = static_cast<std::int32_t>(_counts.size());
    // The list head equals the length, so no slot is free. A new slot is appended and the head
    // moves past it, which again means none is free.
    if (_free == length) {
        if (length == std::numeric_limits<std::int32_t>::max())
            throw std::length_error("ReferenceCountPool::allocate_count_slot() no slot left");
        _counts.push_back(1);
        _free = length + 1;
        return length;
    }
    // Pops the list head, because a free slot stores the index of the next free slot.
    std::int32_t slot = _free;
    _free = _counts[slot];
    _counts[slot] = 1;
    return slot;
}

void ReferenceCountPool::add_count(std::int32_t slot)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    ++_counts[slot];
}

std::int32_t ReferenceCountPool::release_count_slot(std::int32_t slot)
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    std::int32_t remaining = --_counts[slot];
    if (remaining == 0) {
        // Pushes the slot onto the free list. Example: freeing slot 3 while _free is 5 stores 5 in
        // slot 3 and makes 3 the head.
        _counts[slot] = _free;
        _free = slot;
    }
    return remaining;
}

std::int32_t ReferenceCountPool::count(std::int32_t slot) const
{
    std::lock_guard<std::recursive_mutex> hold(_mutex);
    return _counts[slot];
}

}  // namespace vlx
