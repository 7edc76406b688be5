// Reading a personality: the keys in the file's read order, then the three
// derived values.

#include "quellario/drivers/aipersonality.h"

#include "quellario/base/datafolders.h"
#include "quellario/config/configdatabase.h"
#include "quellario/context/context.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Scales the file's obstacle avoidance angle from degrees into radians before its cosine is taken.
constexpr float degrees_to_radians = 0.017453294f;

// Pairs a file key with the member it is read into, so a single loop reads every value in table
// order.
struct PersonalityKey {
    const char* name;
    // A pointer to a float member of AIPersonality; the constructor writes through it with
    // this->*value.
    float AIPersonality::*value;
};

// The read order: "Number", the record order from "Minimum attach distance"
// to "Idle disturbance chance" (the maximum attach distance and the high
// loss factor are read into the slots that later hold the ranges), then the
// thrust cap values with "Thrust cruising" last. A missing key fails on the
// first one in this order.
constexpr std::array<PersonalityKey, AIPersonality::value_count> personality_keys{{
    {"Number",                   &AIPersonality::number},
    {"Minimum attach distance",  &AIPersonality::min_attach_distance},
    {"Maximum attach distance",  &AIPersonality::attach_distance_range},
    {"Safe area radius",         &AIPersonality::safe_area_radius},
    {"Collision slowdown",       &AIPersonality::collision_slowdown},
    {"Heat threshold",           &AIPersonality::heat_threshold},
    {"Low loss factor",          &AIPersonality::low_loss_factor},
    {"High loss factor",         &AIPersonality::loss_factor_range},
    {"Attention regain speed",   &AIPersonality::attention_regain_speed},
    {"Low attention threshold",  &AIPersonality::low_attention_threshold},
    {"High attention threshold", &AIPersonality::high_attention_threshold},
    {"Thrust change step",       &AIPersonality::thrust_change_step},
    {"Roll change cost",         &AIPersonality::roll_change_cost},
    {"Roll change loss",         &AIPersonality::roll_change_loss},
    {"Pitch change cost",        &AIPersonality::pitch_change_cost},
    {"Pitch change loss",        &AIPersonality::pitch_change_loss},
    {"Yaw change cost",          &AIPersonality::yaw_change_cost},
    {"Yaw change loss",          &AIPersonality::yaw_change_loss},
    {"Low cooler cost",          &AIPersonality::low_cooler_cost},
    {"Low cooler loss",          &AIPersonality::low_cooler_loss},
    {"High cooler cost",         &AIPersonality::high_cooler_cost},
    {"High cooler loss",         &AIPersonality::high_cooler_loss},
    {"Boost initiation cost",    &AIPersonality::boost_initiation_cost},
    {"Boost initiation loss",    &AIPersonality::boost_initiation_loss},
    {"Powerup catch cost",       &AIPersonality::powerup_catch_cost},
    {"Powerup catch loss",       &AIPersonality::powerup_catch_loss},
    {"Obstacle avoid cost",      &AIPersonality::obstacle_avoid_cost},
    {"Obstacle avoid loss",      &AIPersonality::obstacle_avoid_loss},
    {"Attach initiation cost",   &AIPersonality::attach_initiation_cost},
    {"Attach initiation loss",   &AIPersonality::attach_initiation_loss},
    {"Race resuming cost",       &AIPersonality::race_resuming_cost},
    {"Race resuming loss",       &AIPersonality::race_resuming_loss},
    {"Obstacle weight",          &AIPersonality::obstacle_weight},
    {"Booster weight",           &AIPersonality::booster_weight},
    {"Cooler weight",            &AIPersonality::cooler_weight},
    {"Cooler release time",      &AIPersonality::cooler_release_time},
    {"Heat paranoia",            &AIPersonality::heat_paranoia},
    {"Boost level requirement",  &AIPersonality::boost_level_requirement},
    {"Obstacle avoidance angle", &AIPersonality::avoidance_cosine},
    {"Obstacle safe distance",   &AIPersonality::obstacle_safe_distance},
    {"Powerup pass distance",    &AIPersonality::powerup_pass_distance},
    {"Idle speed",               &AIPersonality::idle_speed},
    {"Idle disturbance chance",  &AIPersonality::idle_disturbance_chance},
    {"Catchup thrust",           &AIPersonality::catchup_thrust},
    {"Slowdown thrust",          &AIPersonality::slowdown_thrust},
    {"Thrust step",              &AIPersonality::thrust_step},
    {"Thrust cruising",          &AIPersonality::thrust_cruising},
}};

// Starts every error this file throws. The personality name and key are appended after it.
const char* const error_prefix = "AISpeederController::Personality::Personality - ";

// Picks the common data folder. It uses the running Context's directory list when a Context
// exists, and otherwise the default data_folders entry.
std::string common_folder()
{
    if (Context::exists())
        return Context::instance()._directories[folder_common];
    return data_folders[folder_common];
}

}  // namespace

// Delegates to the folder constructor, with the common folder chosen at call time.
AIPersonality::AIPersonality(const std::string& name) : AIPersonality(name, common_folder())
{
}

AIPersonality::AIPersonality(const std::string& name, const std::string& folder)
{
    // The locator and archive live only in the inner block. The loaded database is kept for the
    // read that follows it.
    ConfigDatabase database;
    {
        vlx::FileArchiveLocator locator(folder);
        std::unique_ptr<vlx::Archive> archive = locator.find("Personalities.txt");
        // A missing file fails here, before any key is read.
        if (!archive)
            throw std::runtime_error(std::string(error_prefix) + "Could not find Personalities.txt");
        // Once loaded, the database constructor builds a complete personality, which is then
        // assigned over this object.
        database.load(*archive);
    }
    *this = AIPersonality(database, name);
}

// Reads each key as "<name>.<key>", e.g. "Easy_1.Heat threshold", in table order. It then derives
// the two ranges and the cosine from the raw values.
AIPersonality::AIPersonality(const ConfigDatabase& database, const std::string& name)
{
    for (const PersonalityKey& key : personality_keys) {
        // Starts at zero before get_float writes the value it reads.
        float value = 0.0f;
        database.get_float(name + "." + key.name, value);
        // An infinite or NaN value would poison every score and level it
        // touches; ranges stay the data's business.
        if (!std::isfinite(value))
            throw std::runtime_error(std::string(error_prefix) + name + "." + key.name + " is not a finite number");
        // Writes through the member pointer, so "Maximum attach distance" and "High loss factor"
        // sit in the range slots until the subtractions below.
        this->*key.value = value;
    }
    // Turns the stored maximum into a span. For example, a minimum of 500 and a maximum of 2000
    // leave attach_distance_range at 1500.
    attach_distance_range -= min_attach_distance;
    // Same for the loss factor: low 0.2 and high 0.5 leave 0.3. loss_factor() then draws from low
    // up to low plus this range.
    loss_factor_range -= low_loss_factor;
    // Replaces the angle read in degrees with its cosine. For example, 60 degrees gives 0.5 and 0
    // degrees gives 1.
    avoidance_cosine = std::cos(avoidance_cosine * degrees_to_radians);
    // Two finite values can still differ by more than a float holds.
    if (!std::isfinite(attach_distance_range) || !std::isfinite(loss_factor_range))
        throw std::runtime_error(std::string(error_prefix) + name + " has a range that is not a finite number");
}
