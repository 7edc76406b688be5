#include "vexlor/objectdatabase.h"

#include "vexlor/objectfactory.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace vlx {

namespace {

constexpr std::uint32_t RECORD_HEADER = 12;  // class id, reference id, payload length

void set_meter(ProgressMeter* meter, float fraction)
{
    if (meter)
        meter->set(fraction);
}

// Header fields must really be there, also in a growable archive, which
// checked_read would let run past its end.
std::uint32_t read_u32(Archive& archive)
{
    if (archive.remaining() < 4)
        throw std::range_error("Archive::checked_read() Attempt to read past end of archive '" + archive.name() +
                               "'");
    std::uint32_t value = 0;
    archive.checked_read(&value, sizeof value);
    return value;
}

// Called while handling error: rethrows it, or an error of the same type
// whose message ends with the archive's name when it does not hold the
// name yet. Errors of other types (an object's own, with its own text)
// pass unchanged, so callers catch what they always caught.
template <class Error>
[[noreturn]] void rethrow_naming(const Archive& archive, const Error& error)
{
    if (typeid(error) != typeid(Error) || archive.name().empty() ||
        std::strstr(error.what(), archive.name().c_str()) != nullptr)
        throw;
    throw Error(std::string(error.what()) + " in archive '" + archive.name() + "'");
}

void write_u32(Archive& archive, std::uint32_t value)
{
    archive.checked_write(&value, sizeof value);
}

}  // namespace

ObjectDatabase::~ObjectDatabase()
{
    // Last to first: a stream links each parent's children in stream order,
    // so every child that goes is its parent's last, or its parent is gone
    // already. First to last would make each of a wide node's children,
    // listed before their parent, shift all the others out of the way.
    for (auto it = _objects.rbegin(); it != _objects.rend(); ++it)
        delete *it;
}

void ObjectDatabase::append(PersistentObject* object)
{
    if (object)
        _objects.push_back(object);
}

void ObjectDatabase::load_content(Archive& archive, ProgressMeter* meter)
{
    // The file's name is known only here: the reference map, the factory
    // and many objects' loaders fail without it, and a player shown such a
    // message could not tell which file is damaged.
    try {
        load_stream(archive, meter);
    } catch (const std::range_error& error) {
        rethrow_naming(archive, error);
    } catch (const std::runtime_error& error) {
        rethrow_naming(archive, error);
    }
}

void ObjectDatabase::load_stream(Archive& archive, ProgressMeter* meter)
{
    ReferenceMap map;
    auto count = static_cast<std::int32_t>(read_u32(archive));
    set_meter(meter, 0.0f);
    // Every record takes at least its header, so a count the bytes cannot
    // hold is refused before anything is allocated for it.
    if (count < 0 || std::uint64_t(count) * RECORD_HEADER > archive.remaining())
        throw std::range_error("ObjectDatabase::load_content() Invalid object count " + std::to_string(count) +
                               " in '" + archive.name() + "'");
    const std::size_t first = _objects.size();
    // Room for all of them now, so that appending cannot fail once an object
    // is registered and others may already point at it.
    _objects.reserve(first + std::size_t(count));
    map.reserve(std::size_t(count));

    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t class_id = read_u32(archive);
        std::uint32_t id = read_u32(archive);
        std::unique_ptr<PersistentObject> object(ObjectFactory::instance().create(class_id));
        std::uint32_t length = read_u32(archive);
        if (!object)
            throw std::runtime_error("ObjectDatabase::load_content() unknown object type");
        // A growable stream archive does not check sub-archives itself.
        if (length > archive.remaining())
            throw std::range_error("Attempt to grow archive beyond limits in archive '" + archive.name() + "'");
        {
            Archive payload(archive, archive.position(), length, false);
            object->load(payload, map);
        }
        map.register_ref(id, object.get());
        _objects.push_back(object.release());
        archive.set_position(length, 1);
        set_meter(meter, float(i) / float(count) * 0.5f);
    }

    if (map.check_unresolved() > 0)
        throw std::runtime_error(
            "ReferenceMap::check_unresolved() The reference map contains unresolved references");

    // Objects held from earlier streams were post-loaded with their own stream.
    for (std::size_t i = first; i < _objects.size(); ++i) {
        _objects[i]->post_load();
        set_meter(meter, float(i - first) / float(count) * 0.5f + 0.5f);
    }
    set_meter(meter, 1.0f);
}

void ObjectDatabase::save_content(Archive& archive, ProgressMeter* meter) const
{
    if (_objects.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::runtime_error("ObjectDatabase::save_content() too many objects for one stream");
    ReferenceMap map;
    auto count = static_cast<std::int32_t>(_objects.size());
    archive.checked_write(&count, sizeof count);
    set_meter(meter, 0.0f);
    for (std::int32_t i = 0; i < count; ++i) {
        const PersistentObject* object = _objects[std::size_t(i)];
        write_u32(archive, object->class_id());
        write_u32(archive, map.id_of(object));
        Archive payload(archive, archive.position() + 4, 0, true);
        object->save(payload, map);
        write_u32(archive, payload.size());
        archive.set_position(payload.size(), 1);
        set_meter(meter, float(i) / float(count));
    }
    set_meter(meter, 1.0f);
}

}  // namespace vlx
