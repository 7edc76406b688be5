#pragma once
// SharedHandle: the head-up display's shared pointer to one object (a text,
// a sprite, a lap-time table). A heap record holds the object and a plain
// count; copies raise the count, releases lower it, and the last release
// deletes the object and the record. Main thread only: the count is not
// atomic.

#include <cstdint>
#include <utility>

template <class T>
class SharedHandle {
public:
    SharedHandle() = default;
    // Takes ownership of object (null gives an empty handle). Should the
    // record not be had, the object is deleted and the exception passes on.
    explicit SharedHandle(T* object)
    {
        if (object == nullptr)
            return;
        try {
            _record = new Record{object, 1};
        } catch (...) {
            destroy(object);
            throw;
        }
    }
    SharedHandle(const SharedHandle& other) : _record(other._record)
    {
        if (_record)
            ++_record->count;
    }
    SharedHandle(SharedHandle&& other) noexcept : _record(std::exchange(other._record, nullptr)) {}
    SharedHandle& operator=(SharedHandle other) noexcept
    {
        std::swap(_record, other._record);
        return *this;
    }
    ~SharedHandle() { reset(); }

    // Lets go of the object; the last handle deletes it.
    void reset()
    {
        Record* record = std::exchange(_record, nullptr);
        if (record && --record->count == 0) {
            destroy(record->object);
            delete record;
        }
    }

    T* get() const { return _record ? _record->object : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return _record != nullptr; }
    // Handles sharing the object; 0 for an empty handle.
    std::uint32_t count() const { return _record ? _record->count : 0; }

private:
    // The object is deleted as the type the handle holds, which is the type
    // it was made as; the engine's drawables have no virtual destructor by
    // design.
    static void destroy(T* object)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        delete object;
#pragma GCC diagnostic pop
    }

    struct Record {
        T* object;
        std::uint32_t count;
    };
    Record* _record = nullptr;
};
