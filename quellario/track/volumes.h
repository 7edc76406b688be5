#pragma once
// The track's zone volumes: cooler and booster spheres, money and slow-down
// boxes. The track builds them from its stream's special objects and keeps
// them for the race; the speeders ask every frame whether they are inside.

#include "vexlor/object3d.h"
#include "vexlor/vector.h"

// A sphere zone; its position is its centre (world space, cm).
class SphereVolume : public vlx::Object3D {
public:
    float radius = 0.0f;
    float radius_squared = 0.0f;
};

// A box zone in the frame of its world matrix (rows 0 to 2 its axes, row 3
// its centre).
class OBBVolume : public vlx::Object3D {
public:
    // Whether p lies in the box, bounds included. Reads the world matrix as
    // last computed: the owner brings transforms up to date.
    bool contains(const vlx::Vector3& p) const;

    vlx::Vector3 min;   // cm along each axis from the centre
    vlx::Vector3 max;
};

// The first zone of [first, last) whose sphere holds p (at the radius
// included), or last when none does.
const SphereVolume* find_containing_sphere(const SphereVolume* first, const SphereVolume* last,
                                           const vlx::Vector3& p);
