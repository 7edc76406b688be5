#pragma once
// The items of a track description: marks at path positions that act on a
// racer (a DescriptionTarget) when its speeder passes them. TrackDescription makes
// them through the creators below while it loads and owns them; they live as
// long as the description. Main thread only; the statics are not locked.

#include "quellario/base/soundclip.h"
#include "vexlor/archivelocator.h"
#include "vexlor/frametime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DescriptionTarget;

// A plain item: does nothing when passed. No keyword creates one.
class DescriptionItem {
public:
    enum Kind : std::int32_t { plain = 0, text = 1, fetch_point = 2, curve = 3, straight = 4, checkpoint = 5, sound = 6 };
    enum Direction { forwards = 0, backwards = 1 };

    DescriptionItem(std::int32_t kind, float position) : _kind(kind), _position(position) {}
    virtual ~DescriptionItem() = default;
    DescriptionItem(const DescriptionItem&) = delete;
    DescriptionItem& operator=(const DescriptionItem&) = delete;

    // The speeder passed the item: direction forwards (towards growing
    // positions) or backwards; frame is the race's frame time.
    virtual void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame);

    std::int32_t _kind;
    float _position;   // path position
};

// The creators take the item's position and its argument text (leading
// blanks removed) and answer a new item, or null when the text lacks what
// the item needs.
using DescriptionItemCreator = std::unique_ptr<DescriptionItem> (*)(float position, const std::string& arguments);

// Shows a text on the head-up display for 2 s, in either direction.
class TextMessageItem : public DescriptionItem {
public:
    static constexpr float display_seconds = 2.0f;   // real time, not the race clock

    TextMessageItem(float position, std::string text);
    // The whole argument text, blanks inside and at the end included.
    static std::unique_ptr<DescriptionItem> create(float position, const std::string& arguments);
    void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame) override;

    std::string _text;
};

// Sets the controller's fetch position, in either direction.
class FetchPointItem : public DescriptionItem {
public:
    FetchPointItem(float position, float value);
    // One number, a path position; null without one.
    static std::unique_ptr<DescriptionItem> create(float position, const std::string& arguments);
    void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame) override;

    float _value;
};

// A curve begins here: in-curve when passed forwards, out of it backwards.
class CurveItem : public DescriptionItem {
public:
    explicit CurveItem(float position);
    static std::unique_ptr<DescriptionItem> create(float position, const std::string& arguments);
    void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame) override;
};

// A straight begins here and ends at _value: clears the in-curve flag and
// sets the straight end, in either direction.
class StraightItem : public DescriptionItem {
public:
    StraightItem(float position, float value);
    // One number, the path position of the straight's end; null without one.
    static std::unique_ptr<DescriptionItem> create(float position, const std::string& arguments);
    void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame) override;

    float _value;
};

// A checkpoint, numbered from 0 in file order; the controller decides
// whether a pass counts.
class CheckpointItem : public DescriptionItem {
public:
    // Takes the next number of _count.
    explicit CheckpointItem(float position);
    static std::unique_ptr<DescriptionItem> create(float position, const std::string& arguments);
    void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame) override;

    std::int32_t _number;

    // The next checkpoint's number; every description load restarts it at 0.
    static std::int32_t _count;
};

// A spoken comment from the track's "Media" folder, played for the local
// player's driver when passed forwards: never within 7 s of any comment's
// start, nor within its own interval, nor while the last comment still
// plays, and then with its percentage chance.
//
// All live sound items share one registry of their clips. Destroying any
// sound item empties it and resets the shared state, so destroying a whole
// description leaves that state as at start.
class SoundCommentItem : public DescriptionItem {
public:
    static constexpr float default_interval = 60.0f;   // seconds
    static constexpr float default_chance = 100.0f;    // percent
    static constexpr float comment_gap = 7.0f;         // seconds between any two starts

    // Loads the clip from the media folder of TrackDescription::_current_track
    // (a missing file leaves it silent) and registers it. Needs the sound
    // device SoundClip plays on.
    SoundCommentItem(float position, std::string name, float min_interval, float chance);
    ~SoundCommentItem() override;
    // "name[,interval[,chance]]": the name is the text before the first
    // comma; each number is read as far as it goes, text that is no number
    // reads as 0.
    static std::unique_ptr<DescriptionItem> create(float position, const std::string& arguments);
    // Throws std::runtime_error "SoundCommentItem passed after sound item
    // deleted" when a comment is marked as playing but the registry was
    // emptied under this item by a sibling's destruction.
    void trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame) override;

    SoundClip _clip;
    vlx::FileArchiveLocator _locator;
    std::string _name;
    std::int32_t _number;
    float _last_played = -1.0f;   // frame time of its last start; -1 never
    float _min_interval;          // seconds
    float _chance;                // percent

    // The clips of the live sound items in order of construction (not owned).
    static std::vector<SoundClip*> _clips;
    static std::int32_t _count;      // the next item's _number
    static std::int32_t _playing;    // _number of the comment started last, -1 none
    static float _last_start;        // frame time of the last start of any comment; -1 never
};
