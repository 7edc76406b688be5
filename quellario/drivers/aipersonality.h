#pragma once
// One computer opponent's personality: 47 numbers read by name ("Easy_1" …
// "Hard_7") from "Common\Personalities.txt", a configuration-language file.
// A plain value of floats, copied member by member; nothing is cached, every
// read parses the file anew (only at race start).
//
// Units: cm, seconds; costs and attention in [0, 1]. Ranges are not checked:
// the values are game data and taken as they stand.

#include <string>

class ConfigDatabase;

struct AIPersonality {
    static constexpr int value_count = 47;

    // All zero; for lists that are filled by assignment.
    AIPersonality() = default;
    // Reads the personality from "Personalities.txt" in the common data
    // folder (the Context's when one exists). Throws std::runtime_error
    // "AISpeederController::Personality::Personality - Could not find
    // Personalities.txt", the configuration database's error for the first
    // missing name or key, or an error naming personality and key for a value
    // that is not a finite number.
    explicit AIPersonality(const std::string& name);
    // The same from an explicit folder (ends with a backslash or slash).
    AIPersonality(const std::string& name, const std::string& folder);
    // The same from a loaded database (no file access).
    AIPersonality(const ConfigDatabase& database, const std::string& name);

    // In record order; three are stored derived, as noted.
    float min_attach_distance = 0.0f;     // cm
    float attach_distance_range = 0.0f;   // "Maximum attach distance" - minimum, cm
    float number = 0.0f;
    float safe_area_radius = 0.0f;        // cm
    float collision_slowdown = 0.0f;      // thrust level per second
    float heat_threshold = 0.0f;          // fraction of max_heat
    float low_loss_factor = 0.0f;
    float loss_factor_range = 0.0f;       // "High loss factor" - low
    float attention_regain_speed = 0.0f;  // per second
    float low_attention_threshold = 0.0f;
    float high_attention_threshold = 0.0f;
    float thrust_change_step = 0.0f;
    float roll_change_cost = 0.0f;
    float roll_change_loss = 0.0f;
    float pitch_change_cost = 0.0f;
    float pitch_change_loss = 0.0f;
    float yaw_change_cost = 0.0f;
    float yaw_change_loss = 0.0f;
    float low_cooler_cost = 0.0f;
    float low_cooler_loss = 0.0f;
    float high_cooler_cost = 0.0f;
    float high_cooler_loss = 0.0f;
    float boost_initiation_cost = 0.0f;   // nothing reads it
    float boost_initiation_loss = 0.0f;   // nothing reads it
    float powerup_catch_cost = 0.0f;
    float powerup_catch_loss = 0.0f;
    float obstacle_avoid_cost = 0.0f;
    float obstacle_avoid_loss = 0.0f;
    float attach_initiation_cost = 0.0f;
    float attach_initiation_loss = 0.0f;
    float race_resuming_cost = 0.0f;
    float race_resuming_loss = 0.0f;
    float obstacle_weight = 0.0f;
    float booster_weight = 0.0f;
    float cooler_weight = 0.0f;
    float cooler_release_time = 0.0f;     // s
    float heat_paranoia = 0.0f;
    float boost_level_requirement = 0.0f;
    float avoidance_cosine = 0.0f;        // cos of "Obstacle avoidance angle" (degrees in the file)
    float obstacle_safe_distance = 0.0f;  // cm
    float powerup_pass_distance = 0.0f;   // cm
    float idle_speed = 0.0f;              // nothing reads it
    float idle_disturbance_chance = 0.0f; // nothing reads it
    float thrust_cruising = 0.0f;
    float catchup_thrust = 0.0f;
    float slowdown_thrust = 0.0f;
    float thrust_step = 0.0f;             // per frame
};
