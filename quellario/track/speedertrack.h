#pragma once
// The race's track as the speeder controllers see it: its curve, its zones
// and its description. The track implements it and outlives the race's
// controllers. Main thread only.

#include "quellario/track/descriptioncursor.h"
#include "vexlor/frametime.h"
#include "vexlor/vector.h"

class DescriptionTarget;
struct TrackCurve;

// The zones and annotations of the race's track.
class SpeederTrack {
public:
    virtual const TrackCurve& curve() const = 0;
    // Whether p (world, cm) lies in one of the track's zones of that kind.
    virtual bool in_cooler_zone(const vlx::Vector3& p) const = 0;
    virtual bool in_booster_zone(const vlx::Vector3& p) const = 0;
    virtual bool in_slowdown_box(const vlx::Vector3& p) const = 0;
    virtual bool in_money_zone(const vlx::Vector3& p) const = 0;
    // Fires the description items the racer passed since cursor (they
    // call back into it) and answers the new cursor.
    virtual DescriptionCursor trigger_description(const DescriptionCursor& cursor, DescriptionTarget& racer,
                                                  const vlx::FrameTime& frame) = 0;

protected:
    ~SpeederTrack() = default;
};
