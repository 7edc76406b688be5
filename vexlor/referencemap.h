#pragma once
// Reference ids of one object stream, made on the stack for one load or save
// of a whole stream; ids mean nothing outside it.
//
// Save side: id_of numbers objects 1, 2, 3 ... in order of first use.
// Load side: each id has an entry holding the object registered under it
// (null until then) and the patchers waiting for it, applied in the order
// they were added when the object registers.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vlx {

class PersistentObject;
class ReferencePatcher;

class ReferenceMap {
public:
    ReferenceMap();
    ~ReferenceMap();  // deletes every patcher still pending, unapplied
    ReferenceMap(const ReferenceMap&) = delete;
    ReferenceMap& operator=(const ReferenceMap&) = delete;

    // 0 for null; otherwise the object's id in this save, given on first use.
    std::uint32_t id_of(const PersistentObject* object);

    // Takes ownership of patcher. Applies it at once (and deletes it) when an
    // object is registered under id; otherwise queues it.
    void add_patcher(std::uint32_t id, ReferencePatcher* patcher);

    // Binds id to object and applies the patchers waiting for it. The same
    // object again does nothing; another object throws std::runtime_error
    // "ReferenceMap::register_ref() a reference is already registered with a
    // different object". The id 0 is not special here.
    void register_ref(std::uint32_t id, PersistentObject* object);

    // The object registered under id, or null while there is none.
    PersistentObject* registered(std::uint32_t id) const
    {
        const Entry* found = find(id);
        return found ? found->object : nullptr;
    }

    // Room for the ids of a stream of count objects: the ids a save gives
    // (1 to count) then live in a flat table, so a load neither rehashes nor
    // allocates per object.
    void reserve(std::size_t count);

    // Deletes every pending patcher (their fields stay null) and answers how
    // many there were.
    std::size_t check_unresolved();

private:
    struct Entry {
        PersistentObject* object = nullptr;
        // The patchers waiting for this id, in the order they were added:
        // a list through _pending, -1 for none.
        std::int32_t first_pending = -1;
        std::int32_t last_pending = -1;
    };
    struct Pending {
        std::unique_ptr<ReferencePatcher> patcher;   // null once applied or dropped
        std::int32_t next = -1;
    };

    const Entry* find(std::uint32_t id) const;
    Entry& entry(std::uint32_t id);

    std::unordered_map<const PersistentObject*, std::uint32_t> _ids;
    std::uint32_t _last_id = 0;
    std::vector<Entry> _dense;                        // ids below its size
    std::unordered_map<std::uint32_t, Entry> _sparse;  // every other id
    std::vector<Pending> _pending;
};

}  // namespace vlx
