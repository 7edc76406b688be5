/*
 * Track description items are each built by a create function from their position and argument
 * text, and triggered with a direction when a controller passes them. A trigger passes its content
 * to the DescriptionTarget as text, a fetch parameter, curve or straight state, a checkpoint pass
 * or a sound comment. Create answers null when a required number cannot be read. Checkpoint and
 * sound items number themselves from class-wide counters, and sound items share a clip registry,
 * the playing index and the last start time.
 */
#include "quellario/track/descriptionitems.h"

#include "quellario/base/datafolders.h"
#include "quellario/config/options.h"
#include "quellario/track/descriptiontarget.h"
#include "quellario/track/speedercontext.h"
#include "quellario/track/trackdescription.h"
#include "vexlor/random.h"
#include "vexlor/timer.h"

#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// The one number of a fetch point or straight, by stream extraction.
bool description_read_value(const std::string& arguments, float& value)
{
    // The classic locale makes the decimal point always '.', whatever the global locale; only a
    // leading number is needed, anything after it is ignored, and no number makes the read fail.
    std::istringstream in(arguments);
    in.imbue(std::locale::classic());
    return static_cast<bool>(in >> value);
}

}  // namespace

void DescriptionItem::trigger(int, DescriptionTarget&, const vlx::FrameTime&) {}

TextMessageItem::TextMessageItem(float position, std::string text)
    : DescriptionItem(DescriptionItem::text, position), _text(std::move(text))
{
}

std::unique_ptr<DescriptionItem> TextMessageItem::create(float position, const std::string& arguments)
{
    return std::make_unique<TextMessageItem>(position, arguments);
}

void TextMessageItem::trigger(int, DescriptionTarget& controller, const vlx::FrameTime&)
{
    // The expiry is on the global timer's clock, not the frame time: now plus display_seconds.
    const float expiry = static_cast<float>(vlx::Timer::instance().now()) + display_seconds;
    controller.show_description_text(_text, expiry);
}

FetchPointItem::FetchPointItem(float position, float value) : DescriptionItem(fetch_point, position), _value(value) {}

std::unique_ptr<DescriptionItem> FetchPointItem::create(float position, const std::string& arguments)
{
    float value = 0.0f;
    if (!description_read_value(arguments, value))
        return nullptr;
    return std::make_unique<FetchPointItem>(position, value);
}

void FetchPointItem::trigger(int, DescriptionTarget& controller, const vlx::FrameTime&)
{
    controller.set_fetch_parameter(_value);
}

CurveItem::CurveItem(float position) : DescriptionItem(DescriptionItem::curve, position) {}

std::unique_ptr<DescriptionItem> CurveItem::create(float position, const std::string&)
{
    return std::make_unique<CurveItem>(position);
}

void CurveItem::trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime&)
{
    // Passing forwards enters the curve; passing it the other way leaves it.
    controller.set_in_curve(direction == forwards);
}

StraightItem::StraightItem(float position, float value)
    : DescriptionItem(DescriptionItem::straight, position), _value(value)
{
}

std::unique_ptr<DescriptionItem> StraightItem::create(float position, const std::string& arguments)
{
    float value = 0.0f;
    if (!description_read_value(arguments, value))
        return nullptr;
    return std::make_unique<StraightItem>(position, value);
}

void StraightItem::trigger(int, DescriptionTarget& controller, const vlx::FrameTime&)
{
    controller.set_in_curve(false);
    controller.set_straight_end(_value);
}

std::int32_t CheckpointItem::_count = 0;

// Numbers come from a class-wide counter, so checkpoints are numbered 0, 1, 2 in creation order;
// nothing here resets it.
CheckpointItem::CheckpointItem(float position) : DescriptionItem(DescriptionItem::checkpoint, position), _number(_count++)
{
}

std::unique_ptr<DescriptionItem> CheckpointItem::create(float position, const std::string&)
{
    return std::make_unique<CheckpointItem>(position);
}

void CheckpointItem::trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame)
{
    controller.pass_checkpoint(_number, direction, static_cast<float>(frame.time));
}

std::vector<SoundClip*> SoundCommentItem::_clips;
std::int32_t SoundCommentItem::_count = 0;
std::int32_t SoundCommentItem::_playing = -1;
float SoundCommentItem::_last_start = -1.0f;

SoundCommentItem::SoundCommentItem(float position, std::string name, float min_interval, float chance)
    : DescriptionItem(DescriptionItem::sound, position),
      _name(std::move(name)),
      _number(_count),
      _min_interval(min_interval),
      _chance(chance)
{
    // Clips are looked up in the current track's Media folder under the tracks data folder, after
    // the track name is turned into a file name.
    std::string track = TrackDescription::_current_track;
    vlx::to_file_name(track);
    _locator.set_path(std::string(data_folders[folder_tracks]) + track + "\\Media\\");
    _clip.load(&_locator, _name, false);
    // Registered last, so that a failed load leaves the registry alone.
    _clips.push_back(&_clip);
    // _count grows only after the clip is registered, so each item's _number is its index in
    // _clips.
    ++_count;
}

SoundCommentItem::~SoundCommentItem()
{
    // Empties the whole registry, siblings included: see the class comment.
    _clips.clear();
    _playing = -1;
    _count = 0;
    _last_start = -1.0f;
}

std::unique_ptr<DescriptionItem> SoundCommentItem::create(float position, const std::string& arguments)
{
    // Each number is read as far as it goes; text that is no number reads as 0.
    const std::size_t first = arguments.find(',');
    float interval = default_interval;
    float chance = default_chance;
    if (first != std::string::npos) {
        // For example, "crowd,5,30" gives the name "crowd", interval 5 and chance 30; "crowd"
        // alone keeps both defaults, since substr up to npos takes the whole text.
        interval = std::strtof(arguments.c_str() + first + 1, nullptr);
        const std::size_t second = arguments.find(',', first + 1);
        if (second != std::string::npos)
            chance = std::strtof(arguments.c_str() + second + 1, nullptr);
    }
    return std::make_unique<SoundCommentItem>(position, arguments.substr(0, first), interval, chance);
}

void SoundCommentItem::trigger(int direction, DescriptionTarget& controller, const vlx::FrameTime& frame)
{
    if (!controller.driven_by_player() || direction != forwards)
        return;
    if (SpeederContext::instance().options()._environmental_audio == 0)
        return;
    // Only one comment plays at a time: while the last started clip still plays, nothing new
    // starts, and an index past the registry is dropped.
    if (_playing != -1) {
        if (_clips.empty())
            throw std::runtime_error("SoundCommentItem passed after sound item deleted");
        if (static_cast<std::size_t>(_playing) >= _clips.size()) {
            _playing = -1;
            return;
        }
        if (_clips[static_cast<std::size_t>(_playing)]->is_playing())
            return;
        _playing = -1;
    }
    const float t = static_cast<float>(frame.time);
    // Two gaps must both have passed: this item's _min_interval since it last played, and
    // comment_gap since any item started; -1 means never.
    if (_last_played != -1.0f && !(t - _last_played > _min_interval))
        return;
    if (_last_start != -1.0f && !(t - _last_start > comment_gap))
        return;
    // r runs from 0 to 99 and the clip plays when r is at most _chance, so a chance of 30 plays on
    // 31 of 100 draws and 100 always plays.
    const int r = vlx::rand() % 100;
    if (static_cast<float>(r) > _chance)
        return;
    _clip.play_once();
    _last_start = t;
    _last_played = t;
    _playing = _number;
}
