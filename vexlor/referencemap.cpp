/*
 * Turns objects into stream ids when saving and ids back into objects when loading. Saving hashes
 * each pointer to an id the first time it is seen. Loading keeps one entry per id, in a flat
 * vector for ids below the reserved size and a hash map otherwise. Patchers that arrive before
 * their object form a per-entry linked list through _pending, held by index, with first and last
 * so appends are constant time. register_ref runs them in order, and check_unresolved drops
 * whatever is still waiting.
 */
#include "vexlor/referencemap.h"

#include "vexlor/persistentobject.h"

#include <limits>
#include <stdexcept>

namespace vlx {

ReferenceMap::ReferenceMap() = default;
ReferenceMap::~ReferenceMap() = default;

std::uint32_t ReferenceMap::id_of(const PersistentObject* object)
{
    if (!object)
        return 0;
    auto found = _ids.find(object);
    if (found != _ids.end())
        return found->second;
    // The check comes before the increment, so no id wraps to 0, which stands for null.
    if (_last_id == std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("ReferenceMap::id_of() too many objects in one save");
    _ids.emplace(object, ++_last_id);
    return _last_id;
}

void ReferenceMap::reserve(std::size_t count)
{
    // A stream's count is bounded by its bytes, so this table is too.
    if (count < std::numeric_limits<std::uint32_t>::max() && count + 1 > _dense.size())
        _dense.resize(count + 1);
}

const ReferenceMap::Entry* ReferenceMap::find(std::uint32_t id) const
{
    // An id below the table size always has a slot, possibly empty, so find never answers null
    // there.
    if (id < _dense.size())
        return &_dense[id];
    auto found = _sparse.find(id);
    return found == _sparse.end() ? nullptr : &found->second;
}

ReferenceMap::Entry& ReferenceMap::entry(std::uint32_t id)
{
    // _sparse[id] default-constructs an empty entry for an unseen id, so every id gets one on
    // demand.
    return id < _dense.size() ? _dense[id] : _sparse[id];
}

void ReferenceMap::add_patcher(std::uint32_t id, ReferencePatcher* patcher)
{
    // Owned first, so the patcher is deleted when it is applied at once or when the throw below
    // fires.
    std::unique_ptr<ReferencePatcher> owned(patcher);
    Entry& target = entry(id);
    if (target.object) {
        owned->patch(target.object);
        return;
    }
    // List links are int32 with -1 meaning none, which caps the number of pending patchers.
    if (_pending.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("ReferenceMap::add_patcher() too many references in one stream");
    const auto index = std::int32_t(_pending.size());
    _pending.push_back({std::move(owned), -1});
    // Appends at the tail. Example: the first patcher at index 0 sets first = last = 0; a second
    // at index 1 sets _pending[0].next = 1 and last = 1.
    if (target.last_pending < 0)
        target.first_pending = index;
    else
        _pending[std::size_t(target.last_pending)].next = index;
    target.last_pending = index;
}

void ReferenceMap::register_ref(std::uint32_t id, PersistentObject* object)
{
    Entry& target = entry(id);
    if (target.object == object)
        return;
    if (target.object)
        throw std::runtime_error(
            "ReferenceMap::register_ref() a reference is already registered with a different object");
    target.object = object;
    // Moving each patcher out leaves its slot null, so check_unresolved will not count it again.
    // The patcher is deleted at the end of its iteration.
    for (std::int32_t i = target.first_pending; i >= 0; i = _pending[std::size_t(i)].next) {
        // Null when check_unresolved already dropped it.
        std::unique_ptr<ReferencePatcher> patcher = std::move(_pending[std::size_t(i)].patcher);
        if (patcher)
            patcher->patch(object);
    }
    // The _pending slots themselves stay in place, so the indices in other entries' lists remain
    // valid.
    target.first_pending = target.last_pending = -1;
}

std::size_t ReferenceMap::check_unresolved()
{
    std::size_t count = 0;
    // Only patchers neither applied nor already dropped are counted, so a second call answers 0.
    for (Pending& pending : _pending) {
        if (pending.patcher) {
            ++count;
            pending.patcher.reset();
        }
    }
    return count;
}

}  // namespace vlx
