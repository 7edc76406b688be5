#pragma once
// The turn from the modelling tool's axes, which component and pilot files
// keep, into the game's. Component models, their particle systems and the
// pilot figure are all turned with it at load, so that they fit together.

namespace vlx {
class Matrix4;
class Object3D;
class ObjectDatabase;
}  // namespace vlx

// Maps a point (x, y, z) very nearly onto (y, z, x). The angles are the
// data's own (1.57, not pi/2): the variants were placed against exactly
// this turn.
vlx::Matrix4 axis_change();

// Turns a node about the world origin: its position p becomes p x turn, its
// local axes L become L x turn' with the new position as turn's translation;
// marks the node's cached transforms stale.
void turn_about_origin(vlx::Object3D& node, const vlx::Matrix4& turn);

// Places the stream's lights that hang in no hierarchy: the models of the
// stream are lit by them, but no scene walk ever reaches them, so without
// this they would shine from the world origin. The models stay as they are
// (stale) until the speeder places them.
void place_stream_lights(const vlx::ObjectDatabase& objects);
