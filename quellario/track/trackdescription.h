#pragma once
// A track's description: the items (texts, hints for the computer drivers,
// checkpoints, spoken comments) placed along its centre path, read from
// "Tracks\<name>\<name>.txt", and the cursor walk that triggers the items a
// speeder passed since its last frame, forwards or backwards, across the
// start line included.
//
// File: 8-bit text lines, CR LF or LF. Leading blanks and tabs are ignored;
// empty lines and lines starting with ';' are comments. Every other line is
// "<position> <keyword> <arguments>", the items by ascending position (the
// walk relies on it; nothing sorts them). Unknown keywords are ignored; a
// line without a readable position, keyword or required number is skipped
// with a log line.
//
// Lifetime: built and destroyed with its Track. Main thread only.

#include "quellario/track/descriptioncursor.h"
#include "quellario/track/descriptionitems.h"
#include "vexlor/frametime.h"

#include <memory>
#include <string>
#include <vector>

class DescriptionTarget;

class TrackDescription {
public:
    // Loads the description of the named track (the name as the game shows
    // it; mapped by to_file_name for the file). Throws std::runtime_error
    // "TrackDescription::TrackDescription - Could not find <name>.txt" when
    // the file is missing; sound items need SoundClip's sound device.
    explicit TrackDescription(const std::string& track_name);
    // Deletes the items in list order.
    ~TrackDescription();
    TrackDescription(const TrackDescription&) = delete;
    TrackDescription& operator=(const TrackDescription&) = delete;

    // Moves cursor to the controller's current path position and lap
    // counter, triggering every item passed on the way, and answers the new
    // cursor. The first call on a cursor only places it. Costs the number
    // of items passed; allocates only what the items do (texts).
    DescriptionCursor trigger(const DescriptionCursor& cursor, DescriptionTarget& controller,
                              const vlx::FrameTime& frame) const;

    // In file order; the track reads the checkpoint items' positions.
    std::vector<std::unique_ptr<DescriptionItem>> _items;

    // The mapped name of the track loaded last; sound items find their
    // folder by it.
    static std::string _current_track;

private:
    void load(const std::string& mapped_name);
};
