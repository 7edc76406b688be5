#pragma once
// A locked table that hands out opaque handles for shared objects. Handles
// are never reused, so a handle whose object was removed stays stale for good
// and every look-up of it fails instead of reaching freed or foreign memory.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nsp_internal {

template <class T>
class HandleTable {
public:
    // The new handle, never 0.
    std::uintptr_t add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const std::uintptr_t handle = _next++;
        _entries.emplace(handle, std::move(object));
        return handle;
    }

    // The object, or null for 0 and stale handles. The caller's copy keeps it
    // alive after a concurrent remove.
    std::shared_ptr<T> find(std::uintptr_t handle) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _entries.find(handle);
        return found == _entries.end() ? nullptr : found->second;
    }

    // Takes the object out; the handle is stale from now on.
    std::shared_ptr<T> remove(std::uintptr_t handle)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto found = _entries.find(handle);
        if (found == _entries.end())
            return nullptr;
        std::shared_ptr<T> object = std::move(found->second);
        _entries.erase(found);
        return object;
    }

    // Takes every object out.
    std::vector<std::shared_ptr<T>> remove_all()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(_entries.size());
        for (auto& entry : _entries)
            objects.push_back(std::move(entry.second));
        _entries.clear();
        return objects;
    }

private:
    mutable std::mutex _mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> _entries;
    std::uintptr_t _next = 1;
};

// Handles travel as pointers to incomplete types; these turn them back and forth.
template <class Handle>
Handle to_handle(std::uintptr_t value)
{
    return reinterpret_cast<Handle>(value);
}

template <class Handle>
std::uintptr_t from_handle(Handle handle)
{
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace nsp_internal
