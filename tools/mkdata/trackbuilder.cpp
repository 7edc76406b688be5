#include "tools/mkdata/sampledata.h"
#include "tools/mkdata/speech.h"
#include "tools/mkdata/trackimages.h"
#include "tools/mkdata/trackplan.h"
#include "tools/mkdata/trackstream.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

// "tracks/<f>/" for the seven sample tracks, in the game's track order: the
// stream at three detail levels, "fog.txt", the description "<f>.txt" and
// "media/" with the sky faces, the stream's images and the spoken comments;
// and "common/tutorial.txt", the tutorial's script on the first track.

namespace {

std::string number(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The fog keys in the configuration language: positions in curve segments,
// densities in fixed notation, colours as the decimal value of 0xRRGGBB.
std::string fog_text(const TrackPlan& plan)
{
    std::string text = "integer [total fogkeys]=" + std::to_string(plan.fog.size()) + ";\n";
    for (std::size_t i = 0; i < plan.fog.size(); ++i) {
        const FogKeyPlan& key = plan.fog[i];
        text += "namespace [key" + std::to_string(i) + "]={\n";
        text += "\tfloat [density]=" + number("%.5f", key.density) + ";\n";
        text += "\tfloat [position]=" + number("%.3f", key.position) + ";\n";
        text += "\tinteger [color]=" + std::to_string(key.rgb) + ";\n";
        text += "}\n";
    }
    return text;
}

struct Item {
    float position;
    std::string line;   // keyword and arguments
};

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The description: checkpoints, each bend announced by a fetch point, marked
// as a curve and followed by a straight to the next bend, a few texts and
// the spoken comment, in ascending position; none on the start grid, so
// that every racer meets the welcome and the first fetch point after the
// start.
std::string description_text(const TrackPlan& plan)
{
    std::vector<Item> items;
    items.push_back({kGridEnd, "text " + upper(std::string("Welcome to ") + plan.row.name)});
    for (float checkpoint : plan.checkpoints)
        items.push_back({checkpoint, "checkpoint"});
    float previous_end = 0.1f;
    std::size_t tightest = 0;
    float tightest_radius = 1e30f;
    for (std::size_t b = 0; b < plan.bends.size(); ++b) {
        const Bend& bend = plan.bends[b];
        const Bend& next = plan.bends[(b + 1) % plan.bends.size()];
        const float apex = 0.5f * (bend.start + bend.end);
        const float fetch = std::min(std::max({bend.start - 1.0f, 0.5f * (previous_end + bend.start), kGridEnd}),
                                     bend.start);
        items.push_back({fetch, "fetchpoint " + number("%.3f", apex)});
        items.push_back({bend.start, "curve"});
        items.push_back({bend.end, "straight " + number("%.3f", next.start)});
        previous_end = bend.end;
        if (plan.course.radius(apex) < tightest_radius) {
            tightest_radius = plan.course.radius(apex);
            tightest = b;
        }
    }
    if (!plan.bends.empty()) {
        const Bend& bend = plan.bends[tightest];
        items.push_back({std::max(kGridEnd, bend.start - 0.5f), "text " + std::string("HARD TURN AHEAD")});
    }
    if (!plan.sound_clip.empty())
        items.push_back({1.0f, "sound " + plan.sound_clip + ",30,100"});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.position < b.position; });

    std::string text = "; " + std::string(plan.row.name) + ": positions in curve segments from the start line\n";
    for (const Item& item : items)
        text += number("%.3f", item.position) + " " + item.line + "\n";
    return text;
}

// The tutorial on the first track: from "15.0 camera 3" (the countdown seen
// from the spinning camera) to "75.0 end", which the recorded run fits.
constexpr const char* tutorial_text =
    "15.0 camera 3\n"
    "18.5 play 0 30\n"
    "22.0 camera 1\n"
    "35.0 camera 0\n"
    "48.5 play 30 25\n"
    "50.0 camera 2\n"
    "62.0 camera 1\n"
    "75.0 end\n";

}  // namespace

void build_tracks(const DataWriter& writer)
{
    for (int index = 0; index < int(track_rows.size()); ++index) {
        const TrackPlan plan(index);
        const std::string folder = "tracks/" + plan.file;
        const std::string media = folder + "/media";
        writer.make_dir(folder);
        write_track_images(writer, media, plan.row, 0x5C7E0000u + std::uint32_t(index));
        if (!plan.sound_clip.empty())
            speak(writer, media + "/" + plan.sound_clip, plan.sound_text);
        if (!plan.intro_cameras.empty()) {   // the announcer over the intro, and its rare spoof
            const std::string name = plan.row.name;
            speak(writer, media + "/speaker_" + plan.file + ".wav", "Welcome to " + name + ". Racers, take your places.");
            speak(writer, media + "/speaker_" + plan.file + "_spoof.wav", name + "? Who let these people drive?");
        }
        for (const TrackLevel& level : track_levels)
            write_track_stream(writer, folder + "/" + plan.file + level.suffix, plan, level);
        writer.write_text(folder + "/fog.txt", fog_text(plan), DataWriter::LineEnds::CRLF);
        writer.write_text(folder + "/" + plan.file + ".txt", description_text(plan), DataWriter::LineEnds::CRLF);
    }
    writer.make_dir("common");
    writer.write_text("common/tutorial.txt", tutorial_text, DataWriter::LineEnds::CRLF);
}
