/*
 * Holds the process-wide sound switch and forwards Sound's producer calls, each guarded against a
 * missing producer. It also streams a Sound's mode and producer reference.
 */
#include "vexlor/sound.h"

namespace vlx {

namespace {

// File-local, so it is reached only through the two functions below. It is a plain bool with no
// lock.
bool sound_switch = true;

}  // namespace

bool sound_enabled()
{
    return sound_switch;
}

void set_sound_enabled(bool enabled)
{
    sound_switch = enabled;
}

void Sound::open()
{
    if (_producer)
        _producer->open();
}

void Sound::close()
{
    if (_producer)
        _producer->close();
}

void Sound::reopen()
{
    if (_producer)
        _producer->reopen();
}

std::int32_t Sound::length() const
{
    return _producer ? _producer->length() : 0;
}

void Sound::get_format(SoundFormat& out) const
{
    if (_producer)
        _producer->get_format(out);
}

void Sound::read(void* destination, std::int32_t count, std::int32_t offset)
{
    if (_producer)
        _producer->read(destination, count, offset);
}

unsigned Sound::device_buffer() const
{
    return _producer ? _producer->device_buffer() : 0;
}

void Sound::load(Archive& archive, ReferenceMap& map)
{
    archive.checked_read(&_mode, sizeof _mode);
    read_reference(archive, map, _producer);
}

void Sound::save(Archive& archive, ReferenceMap& map) const
{
    archive.checked_write(&_mode, sizeof _mode);
    // The producer is written through its PersistentObject part. A producer that is not one casts
    // to null and is written as id 0.
    write_reference(archive, map, dynamic_cast<const PersistentObject*>(_producer));
}

}  // namespace vlx
