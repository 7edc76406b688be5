#pragma once
// The base of every object that lives in an object stream: it writes its own
// fields to an Archive and reads them back. Objects of one stream refer to
// each other by 32-bit reference ids (0: no object), which the ReferenceMap
// turns back into pointers once the target has been read.

#include "vexlor/archive.h"
#include "vexlor/referencemap.h"

#include <cstdint>
#include <string>

namespace vlx {

class PersistentObject {
public:
    PersistentObject() = default;
    virtual ~PersistentObject() = default;

    // The family id the game sorts loaded objects by; by default class_id.
    virtual std::uint32_t type_id() const { return class_id(); }
    // The class's id in the ObjectFactory and in the stream's records.
    virtual std::uint32_t class_id() const = 0;
    // The base part reads the name (NUL-terminated). Overrides call their
    // base class's load first unless their payload carries no name, then read
    // their own fields; reference fields through read_reference.
    virtual void load(Archive& archive, ReferenceMap& map);
    // Writes exactly what load reads, in the same order; the base part
    // writes the name and a NUL.
    virtual void save(Archive& archive, ReferenceMap& map) const;
    // Runs once every reference of the stream is in place.
    virtual void post_load() {}

    const std::string& name() const { return _name; }
    void set_name(const std::string& name) { _name = name; }

protected:
    PersistentObject(const PersistentObject&) = default;
    PersistentObject& operator=(const PersistentObject&) = default;

    std::string _name;
};

// Puts a resolved object into one reference field. The ReferenceMap owns
// patchers handed to it and deletes them after use.
class ReferencePatcher {
public:
    virtual ~ReferencePatcher() = default;
    // Answers whether the field now holds an object.
    virtual bool patch(PersistentObject* object) = 0;
};

// Patches a field of type T* (T may be const). An object of another class
// leaves the field null, without error.
template <class T>
class reference_patcher : public ReferencePatcher {
public:
    explicit reference_patcher(T** field) : _field(field) {}
    bool patch(PersistentObject* object) override
    {
        *_field = dynamic_cast<T*>(object);
        return *_field != nullptr;
    }

private:
    T** _field;
};

// Reads a reference id into field: 0 sets it null; any other id sets it null
// and queues a patcher that fills it when the target registers (at once when
// it already has). The field must outlive the load of the stream.
template <class T>
void read_reference(Archive& archive, ReferenceMap& map, T*& field)
{
    std::uint32_t id = 0;
    archive.checked_read(&id, sizeof id);
    field = nullptr;
    if (id == 0)
        return;
    // A target read earlier is patched in place, without a queued patcher.
    if (PersistentObject* target = map.registered(id))
        reference_patcher<T>(&field).patch(target);
    else
        map.add_patcher(id, new reference_patcher<T>(&field));
}

// Writes the reference id of object (0 for null).
void write_reference(Archive& archive, ReferenceMap& map, const PersistentObject* object);

}  // namespace vlx
