/*
 * Reads and writes the two sound nodes and runs their timed refresh. For both nodes, load and save
 * handle the Object3D part first and then the node's own block, so the two calls must keep the
 * same order. SoundObject3D creates its voice in attach and drives it only from update. A start
 * requested at attach waits there until the voice has received its first position. SoundListener3D
 * pushes its transform to whichever device it was last attached to.
 */
#include "vexlor/sound3d.h"

namespace vlx {

namespace {

// Six 4-byte fields in declaration order. write_parameters must keep this exact order, or every
// later value in the stream shifts.
void read_parameters(Archive& archive, SoundObject3D::Parameters& p)
{
    archive.checked_read(&p.cone_inner_angle, 4);
    archive.checked_read(&p.cone_outer_angle, 4);
    archive.checked_read(&p.reference_distance, 4);
    archive.checked_read(&p.max_distance, 4);
    archive.checked_read(&p.gain, 4);
    archive.checked_read(&p.cone_outer_gain, 4);
}

void write_parameters(Archive& archive, const SoundObject3D::Parameters& p)
{
    archive.checked_write(&p.cone_inner_angle, 4);
    archive.checked_write(&p.cone_outer_angle, 4);
    archive.checked_write(&p.reference_distance, 4);
    archive.checked_write(&p.max_distance, 4);
    archive.checked_write(&p.gain, 4);
    archive.checked_write(&p.cone_outer_gain, 4);
}

}  // namespace

SoundObject3D& SoundObject3D::operator=(const SoundObject3D& other)
{
    if (this == &other)
        return *this;
    assign(other);
    _sound = other._sound;
    parameters = other.parameters;
    _timer = other._timer;
    // A start pending on other belongs to other's voice, not to this object's, so it is not
    // carried over.
    _start_pending = false;
    return *this;
}

SoundObject3D::~SoundObject3D()
{
    delete _voice;
}

void SoundObject3D::load(Archive& archive, ReferenceMap& map)
{
    Object3D::load(archive, map);
    read_parameters(archive, parameters);
    read_reference(archive, map, _sound);
}

void SoundObject3D::save(Archive& archive, ReferenceMap& map) const
{
    Object3D::save(archive, map);
    write_parameters(archive, parameters);
    write_reference(archive, map, _sound);
}

void SoundObject3D::attach(SoundDevice& device, bool start)
{
    if (!_sound)
        return;
    Sound::PlaybackInterface3D* voice = device.create_3d_playback(*_sound);
    delete _voice;
    _voice = voice;
    _voice->set_3d_enabled(true);
    _voice->set_cone_inner_angle(parameters.cone_inner_angle);
    _voice->set_reference_distance(parameters.reference_distance);
    _voice->set_gain(parameters.gain);
    _voice->set_cone_outer_angle(parameters.cone_outer_angle);
    _voice->set_max_distance(parameters.max_distance);
    _voice->set_cone_outer_gain(parameters.cone_outer_gain);
    // play is left to update, so the voice starts at its world position. Starting here would play
    // it at the origin until the first refresh.
    if (start)
        _start_pending = true;
}

void SoundObject3D::update(const FrameTime& frame)
{
    if (!_voice)
        return;
    _timer += float(frame.delta);
    // Frame time accumulates until it reaches 0.04 s. At 60 fps (delta about 0.0167) the refresh
    // runs on every third frame (0.05 s), and the reset drops the 0.01 s excess.
    if (_timer < kRefreshSeconds)
        return;
    _timer = 0.0f;
    _voice->set_position(world_matrix.translation());
    _voice->set_velocity(Vector3());
    // The direction is the world matrix's third row, the same row the listener's orientation is
    // built from.
    _voice->set_direction(world_matrix.row(2));
    if (_start_pending) {
        _start_pending = false;
        _voice->play(0, true);
    }
}

void SoundListener3D::load(Archive& archive, ReferenceMap& map)
{
    Object3D::load(archive, map);
    archive.checked_read(reserved, sizeof reserved);
}

void SoundListener3D::save(Archive& archive, ReferenceMap& map) const
{
    Object3D::save(archive, map);
    archive.checked_write(reserved, sizeof reserved);
}

void SoundListener3D::attach(SoundDevice* device)
{
    _timer = 0.0f;
    _device = device;
    if (!_device)
        return;
    _device->set_listener_factor_a(1.69f, 1);
    _device->set_listener_factor_b(0.01f, 1);
    _device->set_doppler_factor(3.0f, 1);
}

void SoundListener3D::update(const FrameTime& frame)
{
    if (!_device)
        return;
    _timer += float(frame.delta);
    if (_timer < kRefreshSeconds)
        return;
    _timer = 0.0f;
    _device->set_listener_position(world_matrix.translation(), 1);
    _device->set_listener_velocity(Vector3(), 1);
    _device->set_listener_orientation(world_matrix, 1);
}

}  // namespace vlx
