#include "quellario/speeder/speedernetstate.h"

#include "vexlor/archive.h"

namespace {

template <class T>
void write_state_word(vlx::Archive& archive, const T& value)
{
    archive.checked_write(&value, sizeof value);
}

template <class T>
void read_state_word(vlx::Archive& archive, T& value)
{
    archive.checked_read(&value, sizeof value);
}

}  // namespace

void SpeederNetState::load(vlx::Archive& archive)
{
    read_state_word(archive, reserved);
    read_state_word(archive, events);
    for (float& value : position)
        read_state_word(archive, value);
    for (float& value : orientation)
        read_state_word(archive, value);
    for (float& value : velocity)
        read_state_word(archive, value);
    read_state_word(archive, turn_count);
    read_state_word(archive, curve_parameter);
}

void SpeederNetState::save(vlx::Archive& archive) const
{
    write_state_word(archive, std::uint32_t(0));   // reserved: never carries memory contents
    write_state_word(archive, events);
    for (float value : position)
        write_state_word(archive, value);
    for (float value : orientation)
        write_state_word(archive, value);
    for (float value : velocity)
        write_state_word(archive, value);
    write_state_word(archive, turn_count);
    write_state_word(archive, curve_parameter);
}
