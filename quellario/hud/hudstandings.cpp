// The standings column and the checkpoint gaps. Lines and lap-time tables
// are made only when the race's racer count changes; every frame then only
// rewrites the line strings, which keep their storage.

#include "quellario/hud/hud.h"

#include "quellario/config/textformat.h"
#include "quellario/hud/hudrace.h"
#include "quellario/speeder/speedercontroller.h"
#include "quellario/track/track.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr float standings_scale = 0.031f;
// Room for a standings line (position, name, gap), so that refilling it
// every frame does not allocate.
constexpr std::size_t standing_line_capacity = 64;

// The time of a table's entry, false when the index lies outside the table.
bool entry_time(const HUD::LapTimeTable& table, std::int32_t index, double& time)
{
    if (index < 0 || static_cast<std::size_t>(index) >= table.entries.size())
        return false;
    const HUD::LapTimeEntry* entry = table.entries[static_cast<std::size_t>(index)].get();
    if (entry == nullptr)
        return false;
    time = entry->time;
    return true;
}

}  // namespace

void HUD::update_standings()
{
    for (SharedHandle<vlx::Text>& line : _standings) {
        if (line)
            line->visible = false;
    }

    const int racers = _race->racer_count();
    if (racers >= 0 && static_cast<std::size_t>(racers) != _standings.size()) {
        const auto count = static_cast<std::size_t>(racers);
        const auto checkpoints = static_cast<std::int32_t>(_race->track()._checkpoint_positions.size());
        const int laps = _race->lap_count() > 0 ? _race->lap_count() : 0;
        _lap_times.resize(count);
        _standings.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            SharedHandle<vlx::Text> line(new vlx::Text(*_texts[0].font));
            line->absolute_size = false;
            line->size_x = standings_scale;
            line->size_y = standings_scale;
            line->anchor_x = 0.0f;
            line->anchor_y = 1.0f;
            line->text.reserve(standing_line_capacity);
            // Shown only once filled, like every other line of this frame.
            line->visible = false;
            _standings[i] = std::move(line);

            SharedHandle<LapTimeTable> table(new LapTimeTable);
            table->controller = _race->racer(static_cast<int>(i));
            table->checkpoints_per_lap = checkpoints;
            table->last_index = -1;
            table->entries.resize(static_cast<std::size_t>(checkpoints) * static_cast<std::size_t>(laps));
            for (SharedHandle<LapTimeEntry>& entry : table->entries)
                entry = SharedHandle<LapTimeEntry>(new LapTimeEntry);
            _lap_times[i] = std::move(table);
        }
    }

    _standings_count = 0;
    for (int i = 0; i < racers; ++i) {
        SpeederController* racer = _race->racer(i);
        if (racer->_destroyed != 0 || racer->_left != 0)
            continue;
        const int position = racer->_race_position;
        // Unsigned, so a negative position is skipped as well.
        if (position == 0 || static_cast<unsigned>(position) > _standings.size())
            continue;
        vlx::Text& line = *_standings[static_cast<std::size_t>(position - 1)];

        char number[16];
        const int n = std::snprintf(number, sizeof number, "%d", position);
        line.text.assign(number, static_cast<std::size_t>(n));
        line.text.push_back(' ');
        line.text.append(racer->_name);
        line.text.push_back(' ');
        gap_text(racer, _line);
        line.text.append(_line);
        line.visible = true;
        ++_standings_count;
        line.set_colour(racer->kind() == SpeederController::player ? _own_standing_colour : _other_standing_colour);
    }
}

std::string HUD::gap_text(SpeederController* controller) const
{
    std::string out;
    gap_text(controller, out);
    return out;
}

void HUD::gap_text(SpeederController* controller, std::string& out) const
{
    out.clear();
    if (_lap_times.empty() || !_lap_times.front())
        return;
    const LapTimeTable& own = *_lap_times.front();
    if (own.last_index == -1)
        return;
    const LapTimeTable* other = nullptr;
    for (const SharedHandle<LapTimeTable>& table : _lap_times) {
        if (table && table->controller == controller) {
            other = table.get();
            break;
        }
    }
    if (other == nullptr || other->last_index == -1)
        return;

    const std::int32_t player_index = own.last_index;
    const std::int32_t racer_index = other->last_index;
    if (controller == own.controller) {
        double time = 0.0;
        if (entry_time(own, player_index, time))
            format_time(out, time, ':', true);
        return;
    }

    const std::int64_t apart = std::llabs(static_cast<std::int64_t>(racer_index) - player_index);
    const std::int32_t per_lap = own.checkpoints_per_lap;
    if (apart > per_lap) {
        if (per_lap <= 0)
            return;
        // Whole laps of checkpoints between the two: 2n apart is two laps.
        const std::int64_t laps = apart / per_lap;
        char buffer[32];
        const int n = std::snprintf(buffer, sizeof buffer, "%c%lld%s", racer_index >= player_index ? '-' : '+',
                                    static_cast<long long>(laps), laps == 1 ? "LAP" : "LAPS");
        out.assign(buffer, static_cast<std::size_t>(n));
        return;
    }

    // Compared at the last checkpoint both have passed.
    const std::int32_t shared = racer_index < player_index ? racer_index : player_index;
    double own_time = 0.0;
    double other_time = 0.0;
    if (!entry_time(own, shared, own_time) || !entry_time(*other, shared, other_time))
        return;
    const double gap = own_time - other_time;
    format_time(out, gap < 0.0 ? -gap : gap, ':', true);
    out.insert(out.begin(), gap >= 0.0 ? '-' : '+');
}
