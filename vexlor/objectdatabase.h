#pragma once
// The objects of one object stream, in stream order, owned: the destructor
// deletes them last to first. The stream is the whole content of a "vexlor"
// file (no header), little-endian:
//
//   object count N (int32), then N records:
//     class id (uint32), reference id (uint32), payload length L (uint32),
//     L payload bytes: what the class's save wrote.
//
// Everything read is checked against the bytes really there: a bad stream is a
// std::runtime_error or std::range_error, never a crash or a huge allocation.
// May be used on a worker thread; one thread at a time.

#include "vexlor/archive.h"
#include "vexlor/persistentobject.h"
#include "vexlor/progress.h"

#include <cstddef>
#include <vector>

namespace vlx {

class ObjectDatabase {
public:
    ObjectDatabase() = default;
    ~ObjectDatabase();
    ObjectDatabase(const ObjectDatabase&) = delete;
    ObjectDatabase& operator=(const ObjectDatabase&) = delete;

    // Reads one stream from the archive's position and appends its objects;
    // then, with every reference of the stream in place, runs post_load on
    // this stream's objects in order. meter may be null; it goes from 0 to 1
    // (the first half while reading, the second while post-loading).
    //
    // Errors (std::runtime_error): "ObjectDatabase::load_content() unknown
    // object type", "ReferenceMap::check_unresolved() The reference map
    // contains unresolved references", the ReferenceMap's duplicate-id error;
    // std::range_error for a negative count, a count or length larger than
    // the bytes left, and every archive bounds failure. Every std::runtime_error
    // and std::range_error that leaves names the archive: one whose message
    // lacks the name gets " in archive '<name>'" appended (same type); errors
    // of other types pass unchanged. Objects appended before a failure stay
    // (without post_load); the one being read is deleted.
    void load_content(Archive& archive, ProgressMeter* meter);

    // Writes every object as one stream at the archive's position; the
    // archive must be growable (else the first record fails with
    // "Attempt to grow archive beyond limits").
    void save_content(Archive& archive, ProgressMeter* meter) const;

    // Takes ownership; the object is saved after those already held. Null is ignored.
    void append(PersistentObject* object);

    const std::vector<PersistentObject*>& objects() const { return _objects; }
    std::size_t size() const { return _objects.size(); }
    PersistentObject* operator[](std::size_t index) const { return _objects[index]; }

private:
    void load_stream(Archive& archive, ProgressMeter* meter);

    std::vector<PersistentObject*> _objects;
};

}  // namespace vlx
