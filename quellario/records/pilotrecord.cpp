/*
 * Implements the PilotRecord members that build a new pilot and manage its owned and fitted
 * components and its championship copy, plus the LeagueRecord comparison and the clamping add used
 * for counters. Every component lookup goes through the PilotCatalogue singleton. A component's
 * kind indexes the per-kind owned-name lists and the fitted slots, and its model name is what
 * ownership compares. Any kind outside 0 to component_kind_count-1 makes these members do nothing
 * or answer false or null. save_league and load_league copy between the live and saved
 * LeagueRecord, so the menus work on the live one and can roll back by loading.
 */
#include "quellario/records/pilotrecord.h"

#include <algorithm>
#include <limits>

namespace {

// One starting model: the kind slot it fills and the catalogue model name the pilot owns and fits
// there.
struct DefaultModel {
    int kind;
    const char* model;
};

// Looked up in this order, as the catalogue has always been walked.
constexpr std::array<DefaultModel, component_kind_count> default_models{{
    {component_engine, "OX II"},
    {component_cooler, "N2V20"},
    {component_seat, "STEADYSTEEL"},
    {component_body, "BACKPIPE"},
}};

// Guards every use of a catalogue kind as an index into the per-kind arrays.
bool valid_kind(int kind) { return kind >= 0 && kind < component_kind_count; }

}  // namespace

bool LeagueRecord::operator==(const LeagueRecord& other) const
{
    // Compares all nine fields, so != between the live and saved championship reports any change,
    // including the saved flag.
    return in_progress == other.in_progress && completed == other.completed && all_first == other.all_first &&
           saved == other.saved && tries_left == other.tries_left && race_index == other.race_index &&
           last_race_index == other.last_race_index && qualifying_place == other.qualifying_place &&
           difficulty_class == other.difficulty_class;
}

std::int32_t saturating_add(std::int32_t value, std::int64_t amount)
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // Any amount beyond one full int32 span saturates anyway; clamping it first
    // keeps the sum below from overflowing int64.
    amount = std::clamp(amount, lowest - highest, highest - lowest);
    return static_cast<std::int32_t>(std::clamp(std::int64_t(value) + amount, lowest, highest));
}

PilotRecord::PilotRecord()
{
    const PilotCatalogue& catalogue = PilotCatalogue::instance();
    for (const DefaultModel& entry : default_models) {
        // The name is owned even when the catalogue lacks the model; find_component then leaves
        // that kind's slot null.
        _owned_models[entry.kind].push_back(entry.model);
        _equipped_parts[entry.kind] = catalogue.find_component(entry.kind, entry.model);
    }
    // Guarded so an empty skin list leaves the pointer null rather than asking the catalogue for
    // index 0.
    if (catalogue.skin_count(speeder_skins) > 0)
        _speeder_skin_entry = catalogue.skin(speeder_skins, 0);
    if (catalogue.skin_count(pilot_skins) > 0)
        _pilot_skin_entry = catalogue.skin(pilot_skins, 0);
}

bool PilotRecord::owns(const SpeederComponent* component) const
{
    if (!component)
        return false;
    const PilotCatalogue& catalogue = PilotCatalogue::instance();
    int kind = catalogue.component_kind(*component);
    if (!valid_kind(kind))
        return false;
    const std::vector<std::string>& owned = _owned_models[kind];
    // Ownership is by model name within the kind, so any catalogue component with the same kind
    // and model counts as owned.
    return std::find(owned.begin(), owned.end(), catalogue.component_model(*component)) != owned.end();
}

void PilotRecord::add_component(const SpeederComponent* component)
{
    // The owns check keeps each model name in its kind's list at most once.
    if (!component || owns(component))
        return;
    const PilotCatalogue& catalogue = PilotCatalogue::instance();
    int kind = catalogue.component_kind(*component);
    if (valid_kind(kind))
        _owned_models[kind].push_back(catalogue.component_model(*component));
}

void PilotRecord::equip(const SpeederComponent* component)
{
    if (!component)
        return;
    int kind = PilotCatalogue::instance().component_kind(*component);
    // Ownership is not checked here; the caller decides whether an unowned part may be fitted.
    if (valid_kind(kind))
        _equipped_parts[kind] = component;
}

const SpeederComponent* PilotRecord::equipped(int kind) const
{
    return valid_kind(kind) ? _equipped_parts[kind] : nullptr;
}

bool PilotRecord::save_league()
{
    // Set before the copy so the saved championship also carries saved = 1.
    _live_league.saved = 1;
    _saved_league = _live_league;
    return true;
}

void PilotRecord::load_league() { _live_league = _saved_league; }
