#include "tools/mkdata/trackplan.h"

#include "tools/mkdata/trackrandom.h"

#include "vexlor/archivelocator.h"
#include "vexlor/vector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

using vlx::pi;
// Checkpoints stand on segment joints, where one tube model ends and the
// next begins: a portal's clip plane keeps or drops whole tube models by
// their origins, so a portal inside a segment would drop the tube the
// camera looks into. The first is one segment past the start line.
constexpr int first_checkpoint = 1;
constexpr float grid_clear = 1.5f;         // the start grid's stretch, kept free of objects
constexpr float bend_step = 0.25f;         // radius samples per segment when finding bends

// Positions the text files state are hundredths, so the file and the
// objects placed at them agree exactly.
float hundredths(float u)
{
    return std::round(u * 100.0f) / 100.0f;
}

// Bends: the stretches tighter than 1.6 x the tightest radius or half the
// mean radius, whichever is larger, but always tighter than 0.9 x the mean
// radius, so every course has its own few and no course is all bend.
std::vector<Bend> find_bends(const TrackCourse& course, float lap_cm)
{
    const int s = course.segments();
    float tightest = 1e30f;
    for (float u = 0.0f; u < float(s); u += bend_step)
        tightest = std::min(tightest, course.radius(u));
    const float mean = lap_cm / (2.0f * pi);
    const float limit = std::min(std::max(1.6f * tightest, 0.5f * mean), 0.9f * mean);
    std::vector<Bend> bends;
    bool inside = false;
    for (float u = 0.0f; u < float(s); u += bend_step) {
        const bool tight = course.radius(u) < limit;
        if (tight && !inside)
            bends.push_back({u, u});
        if (tight)
            bends.back().end = u + bend_step;
        inside = tight;
    }
    // Close neighbours are one bend.
    std::vector<Bend> merged;
    for (const Bend& b : bends) {
        if (!merged.empty() && b.start - merged.back().end < 1.0f)
            merged.back().end = b.end;
        else
            merged.push_back(b);
    }
    return merged;
}

// The special objects of track index on a lap of s segments, in a fixed
// mixed order, spread evenly beyond the grid, each a little off its place.
std::vector<Special> place_specials(int index, float s)
{
    std::vector<SpecialKind> kinds;
    const int boosters = 2 + index % 2, coolers = 1 + (index % 3 == 0 ? 1 : 0), obstacles = 1 + index % 3;
    for (int i = 0; i < std::max({boosters, coolers, obstacles}); ++i) {
        if (i < boosters)
            kinds.push_back(SpecialKind::booster);
        if (i < obstacles)
            kinds.push_back(SpecialKind::spherical_obstacle);
        if (i < coolers)
            kinds.push_back(SpecialKind::cooler);
        if (i == 0) {
            kinds.push_back(SpecialKind::despeed);
            kinds.push_back(SpecialKind::money_zone);
        }
    }
    if (index == 3 || index == 4)
        kinds.insert(kinds.begin() + 2, SpecialKind::box_obstacle);
    if (index == 6)
        kinds.insert(kinds.end(), {SpecialKind::mega_booster, SpecialKind::mega_cooler, SpecialKind::flip_score});

    TrackRandom random(0x51ED0000u + std::uint32_t(index));
    const float step = (s - grid_clear - 0.5f) / float(kinds.size());
    std::vector<Special> specials;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const float u = grid_clear + step * (float(i) + 0.5f) + random.uniform(-0.2f, 0.2f) * step;
        specials.push_back({kinds[i], u, random.uniform(0.0f, 2.0f * pi)});
    }
    // SKY TOWN and NOVOSIBIRSK SIBERIA get a suck box on the riding line
    // (below the curve), between the first two specials; it draws nothing
    // from the generator, so every other object stays where it was.
    if (index == 0 || index == 2) {
        const Special box{SpecialKind::suck_box, grid_clear + step, pi};
        const auto at = std::find_if(specials.begin(), specials.end(),
                                     [&](const Special& other) { return other.u > box.u; });
        specials.insert(at, box);
    }
    return specials;
}

// 2 to 4 keys spread over the lap: the table's colour, and a lighter shade
// of it on every second key; thin densities that differ from key to key.
std::vector<FogKeyPlan> fog_keys(const TrackRow& row, int index, float s)
{
    std::vector<FogKeyPlan> keys;
    const int count = 2 + index % 3;
    for (int j = 0; j < count; ++j) {
        std::uint32_t rgb = row.fog_rgb;
        if (j % 2 == 1) {
            std::uint32_t lighter = 0;
            for (int shift : {16, 8, 0}) {
                const std::uint32_t c = (rgb >> shift) & 0xFF;
                lighter |= (c + (255 - c) / 5) << shift;
            }
            rgb = lighter;
        }
        keys.push_back({hundredths(s * float(j) / float(count)), 0.00002f + 0.00001f * float((index + j) % 4), rgb});
    }
    return keys;
}

}  // namespace

std::string numbered(const char* prefix, int n)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", n);
    return prefix + std::string(digits);
}

TrackPlan::TrackPlan(int index_)
    : index(index_), row(track_rows.at(std::size_t(index_))), course(row), race_extras(index_ != 0)
{
    file = row.name;
    vlx::to_file_name(file);
    for (char& c : file)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    const float s = float(course.segments());
    const int checkpoint_count = 3 + index % 3;
    for (int j = 0; j < checkpoint_count; ++j)
        checkpoints.push_back(float(first_checkpoint + int(std::lround(s * float(j) / float(checkpoint_count)))));
    bends = find_bends(course, row.lap_cm);
    zones = std::clamp(course.segments() / 5, 4, 8);
    specials = place_specials(index, s);
    fog = fog_keys(row, index, s);

    if (race_extras) {
        intro_cameras = {0.6f, 0.25f * s, 0.6f * s};
        const int flyby_count = 1 + index % 2;
        for (int f = 0; f < flyby_count; ++f)
            flybys.push_back({"C_Flyby" + std::to_string(f + 1), s * (0.15f + 0.45f * float(f)),
                              4.0f + float((index + 3 * f) % 5), f % 2 == 0 ? 1.0f : -1.0f});
    }

    if (index == 0) {
        sound_clip = "welcome.wav";
        sound_text = "Welcome to Sky Town";
    } else if (index == 5) {
        sound_clip = "canyon_drop.wav";
        sound_text = "Hold on, here comes the drop";
    }
}

int TrackPlan::zone_of(float u) const
{
    const float s = float(course.segments());
    const float wrapped = u - s * std::floor(u / s);
    return std::min(zones - 1, int(wrapped / s * float(zones)));
}
