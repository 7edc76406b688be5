#pragma once
// A speeder controller's place in its track's description. The controller
// keeps one, starting not valid; TrackDescription::trigger answers the next
// one each frame, and the first call only places it.

#include <cstdint>

struct DescriptionCursor {
    bool valid = false;         // false until the first advance
    float position = 0.0f;      // the controller's path position at the last advance
    std::int32_t lap = 0;       // its lap counter then (0, -1, -2 ... going forwards)
    std::int32_t index = 0;     // the next item ahead of position
};
