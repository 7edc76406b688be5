#pragma once
// Shared ownership of archive stores and render-device parameter blocks.
//
// A CountedHandle is an object pointer plus a slot of the process-wide
// ReferenceCountPool. A new handle takes a slot with count 1, copies add 1,
// dropping a handle subtracts 1, and the handle that brings the count to 0
// gives the slot back and deletes the object through its virtual destructor
// (outside the pool's lock). Handles may be copied and dropped on any thread;
// only the counts are shared, so one handle object itself belongs to one thread.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace vlx {

// The counts of every CountedHandle. A free slot holds the index of the next
// free slot; a free index equal to the number of slots means none is free.
// Capacity: grows by one slot whenever no slot is free, up to INT32_MAX slots
// (beyond that allocate_count_slot throws std::length_error).
class ReferenceCountPool {
public:
    static ReferenceCountPool& instance();

    // A slot whose count is 1.
    std::int32_t allocate_count_slot();
    // Adds 1 to the slot's count (a handle was copied).
    void add_count(std::int32_t slot);
    // Subtracts 1 and answers the remaining count; at 0 the slot is free again.
    std::int32_t release_count_slot(std::int32_t slot);
    // The slot's current count (for a free slot: the next free index).
    std::int32_t count(std::int32_t slot) const;

    ReferenceCountPool(const ReferenceCountPool&) = delete;
    ReferenceCountPool& operator=(const ReferenceCountPool&) = delete;

private:
    ReferenceCountPool() = default;

    std::vector<std::int32_t> _counts;
    std::int32_t _free = 0;
    mutable std::recursive_mutex _mutex;
};

// T must have a virtual destructor when handles hold objects of derived classes.
template <class T>
class CountedHandle {
public:
    CountedHandle() = default;
    // Takes ownership of object (null gives an empty handle). Should no slot
    // be had, the object is deleted and the exception passes on.
    explicit CountedHandle(T* object) : _object(object)
    {
        if (!_object)
            return;
        try {
            _slot = ReferenceCountPool::instance().allocate_count_slot();
        } catch (...) {
            delete _object;
            throw;
        }
    }
    CountedHandle(const CountedHandle& other) : _object(other._object), _slot(other._slot)
    {
        if (_object)
            ReferenceCountPool::instance().add_count(_slot);
    }
    CountedHandle(CountedHandle&& other) noexcept
        : _object(std::exchange(other._object, nullptr)), _slot(std::exchange(other._slot, -1))
    {
    }
    CountedHandle& operator=(CountedHandle other) noexcept
    {
        std::swap(_object, other._object);
        std::swap(_slot, other._slot);
        return *this;
    }
    ~CountedHandle() { reset(); }

    // Drops this share; deletes the object when it was the last.
    void reset()
    {
        T* object = std::exchange(_object, nullptr);
        std::int32_t slot = std::exchange(_slot, -1);
        if (object && ReferenceCountPool::instance().release_count_slot(slot) == 0)
            delete object;
    }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }
    // The pool slot, -1 for an empty handle.
    std::int32_t slot() const { return _slot; }

private:
    T* _object = nullptr;
    std::int32_t _slot = -1;
};

}  // namespace vlx
