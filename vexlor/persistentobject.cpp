/*
 * Reads and writes the name every persistent object begins with, and writes an object reference as
 * its 32-bit id.
 */
#include "vexlor/persistentobject.h"

namespace vlx {

void PersistentObject::load(Archive& archive, ReferenceMap&)
{
    archive.read_string(_name);
}

void PersistentObject::save(Archive& archive, ReferenceMap&) const
{
    // The extra byte writes c_str's terminating NUL, which ends the name for load.
    archive.checked_write(_name.c_str(), std::uint32_t(_name.size() + 1));
}

void write_reference(Archive& archive, ReferenceMap& map, const PersistentObject* object)
{
    std::uint32_t id = map.id_of(object);
    archive.checked_write(&id, sizeof id);
}

}  // namespace vlx
