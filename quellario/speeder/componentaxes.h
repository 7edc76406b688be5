#pragma once
// The turn from the modelling tool's axes, which component and pilot files
// keep, into the game's. Component models, their particle systems and the
// pilot figure are all turned with it at load, so that they fit together.

namespace vlx {
class Matrix4;
class Object3D;
}  // namespace vlx

// Maps a point (x, y, z) very nearly onto (y, z, x). The angles are the
// data's own (1.57, not pi/2): the variants were placed against exactly
// this turn.
vlx::Matrix4 axis_change();

// Turns a node about the world origin: its position p becomes p x turn, its
// local axes L become L x turn' with the new position as turn's translation;
// marks the node's cached transforms stale.
void turn_about_origin(vlx::Object3D& node, const vlx::Matrix4& turn);
