/*
 * Reads and writes one speeder's network state as fourteen plain words, in a fixed order shared by
 * load and save: two header words, then position, orientation, velocity, turn count and curve
 * parameter.
 */
#include "quellario/speeder/speedernetstate.h"

#include "vexlor/archive.h"

// The reads must follow save word for word, because any change of order shifts every later field
// on the receiving side.
void SpeederNetState::load(vlx::Archive& archive)
{
    archive.read_plain(reserved);
    archive.read_plain(events);
    for (float& value : position)
        archive.read_plain(value);
    for (float& value : orientation)
        archive.read_plain(value);
    for (float& value : velocity)
        archive.read_plain(value);
    archive.read_plain(turn_count);
    archive.read_plain(curve_parameter);
}

void SpeederNetState::save(vlx::Archive& archive) const
{
    archive.write_plain(std::uint32_t(0));   // reserved: never carries memory contents
    archive.write_plain(events);
    for (float value : position)
        archive.write_plain(value);
    for (float value : orientation)
        archive.write_plain(value);
    for (float value : velocity)
        archive.write_plain(value);
    archive.write_plain(turn_count);
    archive.write_plain(curve_parameter);
}
