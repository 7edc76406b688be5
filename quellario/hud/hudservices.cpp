// The display's services to the race and the speeders: stunt awards with
// their prize counter, the program's race-voice queue and its player, the
// sound effects, the overheat alarm's stop and the checkpoint times.

#include "quellario/hud/hud.h"

#include "quellario/config/options.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/speedercontext.h"
#include "vexlor/timer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The awards the display knows, in the order their names are tried.
struct HudAward {
    const char* name;
    int voice;
};

constexpr std::array<HudAward, 6> hud_awards{{
    {"SPEEDFREAK",    HUD::voice_speedfreak},
    {"LIKE A BULLET", HUD::voice_like_a_bullet},
    {"SUPERSONIC",    HUD::voice_supersonic},
    {"DAREDEVIL",     HUD::voice_daredevil},
    {"QUELLARIOS",    HUD::voice_quellarios},
    {"NICE MOVE",     HUD::voice_nice_move},
}};

// The prize counter runs in steps of $5, this many steps a second; a step
// lasts count_step_seconds. The award stays 0.5 s after its last step, a
// prizeless one 1.5 s in all.
constexpr double count_steps_per_second = 19.954752;
constexpr double count_step_seconds = 0.050113376;
constexpr int count_step_dollars = 5;
constexpr double count_linger_seconds = 0.5;
constexpr double plain_award_seconds = 1.5;

// The queue lives from program start to exit, whatever HUDs come and go;
// built on first use so that no other unit's start-up can find it missing.
std::deque<std::int32_t>& the_voice_queue()
{
    static std::deque<std::int32_t> queue;
    return queue;
}
// Made at start-up rather than by the first race voice.
[[maybe_unused]] const std::deque<std::int32_t>& voice_queue_at_start = the_voice_queue();

bool environmental_audio()
{
    return SpeederContext::instance().options()._environmental_audio != 0;
}

bool is_voice(int id)
{
    return id >= 0 && id < HUD::voice_count;
}

void play_signal(HUD::SignalSound& signal)
{
    if (signal.playback)
        signal.playback->play(0, false);
}

}  // namespace

void queue_voice(int id)
{
    if (environmental_audio())
        the_voice_queue().push_back(id);
}

std::deque<std::int32_t>& voice_queue()
{
    return the_voice_queue();
}

void HUD::show_award(const std::string& name, int prize)
{
    _award_cash = prize;
    _award_time = vlx::Timer::instance().elapsed();
    if (_player != nullptr && _player->_destroyed != 0)
        return;
    for (const HudAward& award : hud_awards) {
        if (name != award.name)
            continue;
        _award_name = award.name;
        if (award.voice == voice_nice_move)
            _award_text.text.assign(award.name);
        queue_voice(award.voice);
        return;
    }
}

void HUD::update_award()
{
    if (_award_name == nullptr)
        return;
    const double t = vlx::Timer::instance().elapsed() - _award_time;
    if (_award_cash == 0) {
        const bool showing = t <= plain_award_seconds;
        _award_text.visible = showing;
        if (!showing)
            _award_name = nullptr;
        return;
    }

    // 64 bits: a long-forgotten award must not overflow the count.
    const std::int64_t counted = static_cast<std::int64_t>(std::trunc(t * count_steps_per_second)) * count_step_dollars;
    if (counted > _award_cash) {
        const double last_step = (_award_cash / count_step_dollars) * count_step_seconds;
        const bool showing = t <= last_step + count_linger_seconds;
        _award_text.visible = showing;
        if (!showing)
            _award_name = nullptr;
        return;
    }
    _award_text.visible = true;
    if (counted == _award_cash_shown)
        return;
    // One sound per frame, however many steps the frame spanned.
    play_signal(counted == _award_cash ? _count_end : _count_beep);
    const int amount = static_cast<int>(counted);
    char line[64];   // the longest name and any int fit
    const int length = std::snprintf(line, sizeof line, "%s\n$%d", _award_name, amount);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line)
        _award_text.text.assign(line, static_cast<std::size_t>(length));
    _award_cash_shown = amount;
}

void HUD::play_voices()
{
    std::deque<std::int32_t>& queue = the_voice_queue();
    if (SpeederContext::instance().options()._race_events == 0) {
        queue.clear();
        return;
    }
    if (_current_voice != no_voice) {
        if (is_voice(_current_voice) && _voices[static_cast<std::size_t>(_current_voice)].is_playing())
            return;
        _current_voice = no_voice;
    }
    // An id that names no voice is taken off and skipped.
    while (!queue.empty()) {
        const std::int32_t id = queue.front();
        queue.pop_front();
        if (is_voice(id)) {
            _current_voice = id;
            _voices[static_cast<std::size_t>(id)].play_once();
            return;
        }
    }
}

void HUD::play_effect(unsigned id)
{
    if (!environmental_audio() || id >= static_cast<unsigned>(effect_count))
        return;
    SoundClip& effect = _effects[id];
    if (!effect.is_playing())
        effect.play_once();
}

void HUD::stop_alarm()
{
    if (_alarm.playback == nullptr || !_alarm.playback->is_playing())
        return;
    _alarm.playback->stop();
    _alarm_on = false;
}

void HUD::store_lap_time(SpeederController* controller, int lap, unsigned checkpoint, float time)
{
    LapTimeTable* found = nullptr;
    for (const SharedHandle<LapTimeTable>& table : _lap_times) {
        if (table && table->controller == controller) {
            found = table.get();
            break;
        }
    }
    if (found == nullptr)
        return;
    LapTimeTable& table = *found;

    // A checkpoint past the lap's last would land in the next lap's row; the
    // index is formed in 64 bits so that no lap number can wrap it.
    if (table.checkpoints_per_lap <= 0 || checkpoint >= static_cast<unsigned>(table.checkpoints_per_lap))
        return;
    const std::int64_t laps = lap < 0 ? -static_cast<std::int64_t>(lap) : lap;
    const std::int64_t index = laps * table.checkpoints_per_lap + checkpoint;
    if (index >= static_cast<std::int64_t>(table.entries.size()))
        return;
    LapTimeEntry* entry = table.entries[static_cast<std::size_t>(index)].get();
    if (entry == nullptr)
        return;
    table.last_index = static_cast<std::int32_t>(index);
    entry->lap = static_cast<std::int32_t>(laps);
    entry->time = static_cast<double>(time);
}

void HUD::store_lap_time(const SpeederController& controller, int turns, int checkpoint, double time)
{
    // Only the table's key is compared; the controller is not changed. A
    // negative checkpoint turns into a huge one and is ignored.
    store_lap_time(const_cast<SpeederController*>(&controller), turns, static_cast<unsigned>(checkpoint),
                   static_cast<float>(time));
}
