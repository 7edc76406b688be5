#pragma once
// The shapes of the sample tracks, added to a MeshBuilder in the model's own
// space (centimetres): the tube around a stretch of the course, and the small
// solids the special objects are made of. Rings and discs lie in the y-z
// plane around the origin, so a node whose x axis runs along the curve
// stands them across the tube.

#include "tools/mkdata/meshbuilder.h"

class TrackCourse;

// The tube wall from parameter u0 to u1 in rings + 1 cross-sections of sides
// corners each, radius kTubeRadius, wound to face the curve (the racers see
// it from inside). Vertices are relative to origin.
void add_tube(MeshBuilder& mesh, int material, const TrackCourse& course, float u0, float u1, int rings, int sides,
              const vlx::Vector3& origin);

// A closed torus: the ring of the given outer radius (its farthest point
// from the origin), with a round section of the given thickness.
void add_ring(MeshBuilder& mesh, int material, float outer_radius, float thickness, int sides);

// A closed ball with every vertex at radius from the origin.
void add_ball(MeshBuilder& mesh, int material, float radius, int sides);

// A flat disc facing +x (draw it two-sided to see it from behind).
void add_disc(MeshBuilder& mesh, int material, float radius, int sides);
