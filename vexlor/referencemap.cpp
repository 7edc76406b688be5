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
    if (_last_id == std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("ReferenceMap::id_of() too many objects in one save");
    _ids.emplace(object, ++_last_id);
    return _last_id;
}

void ReferenceMap::add_patcher(std::uint32_t id, ReferencePatcher* patcher)
{
    std::unique_ptr<ReferencePatcher> owned(patcher);
    Entry& entry = _entries[id];
    if (entry.object)
        owned->patch(entry.object);
    else
        entry.pending.push_back(std::move(owned));
}

void ReferenceMap::register_ref(std::uint32_t id, PersistentObject* object)
{
    Entry& entry = _entries[id];
    if (entry.object == object)
        return;
    if (entry.object)
        throw std::runtime_error(
            "ReferenceMap::register_ref() a reference is already registered with a different object");
    entry.object = object;
    for (auto& patcher : entry.pending)
        patcher->patch(object);
    entry.pending.clear();
}

std::size_t ReferenceMap::check_unresolved()
{
    std::size_t count = 0;
    for (auto& item : _entries) {
        count += item.second.pending.size();
        item.second.pending.clear();
    }
    return count;
}

}  // namespace vlx
