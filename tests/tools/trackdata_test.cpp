// The seven sample tracks that mkdata writes, audited through the engine's
// and the game's own readers, from the folders the game reads them from:
// the curve the physics drives on, the special objects the track sorts by
// name, the zones, the fog keys, the sky, the description and the tutorial.
#include "streamquery.h"
#include "support/sampledatadir.h"
#include "support/sampledatasuite.h"
#include "support/testsupport.h"

#include "platform/nxqutils.h"
#include "quellario/config/configdatabase.h"
#include "quellario/track/startgrid.h"
#include "vexlor/archivelocator.h"
#include "vexlor/bezier.h"
#include "vexlor/camera.h"
#include "vexlor/ddsimageparser.h"
#include "vexlor/engine.h"
#include "vexlor/engineclasses.h"
#include "vexlor/geometry.h"
#include "vexlor/imageparser.h"
#include "vexlor/keyedcontrollers.h"
#include "vexlor/light.h"
#include "vexlor/material.h"
#include "vexlor/mipimageparser.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/scene.h"
#include "vexlor/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each track promises, in the game's track order.
struct Promise {
    // Used only to label failures through SCOPED_TRACE; the streams themselves are found through
    // folder.
    const char* name;     // the game's name for it
    // Names both the game folder, as "Tracks\<folder>\", and the stream files, as folder plus a
    // level suffix; lowercased, it also names the sample-data directory under "tracks/".
    const char* folder;   // to_file_name of the name
    // The curve's total_length must fall within 10% of this: 150000 accepts anything from 135000
    // to 165000.
    float lap_cm;
    // When positive, the height spread must also reach at least this value, so 2000 accepts a
    // spread from 2000 to 4001 (one unit of slack). A value of 0 leaves only the upper bound of 1.
    float hill_cm;        // highest point above the lowest, at most twice this
    // Compared with the colour of fog key 0 that the configuration reader returns. It is packed in
    // the low 24 bits, the range the colour checks allow.
    std::uint32_t fog_rgb;
    // Requires at least one BoxObstacle model, and lowers the expected number of spinning mines by
    // one.
    bool box_obstacles;
    // When set, the track needs exactly one each of MegaBooster, MegaCooler and FlipScore;
    // otherwise it needs none of them.
    bool mega_objects;
};
// The order matters: index 0 is the one track without checkpoint portals, grid dummies or race
// cameras, and the SuckBox and IIcon_Box counts are tied to indices 0 and 2.
const std::array<Promise, 7> promises{{
    {"SKY TOWN",              "SKY_TOWN",              150000.0f,    0.0f, 0xB4D2F0, false, false},
    {"ZENSOKU",               "ZENSOKU",               250000.0f, 2000.0f, 0x6A4C8C, false, false},
    {"NOVOSIBIRSK SIBERIA",   "NOVOSIBIRSK_SIBERIA",   300000.0f, 3000.0f, 0xD8DADC, false, false},
    {"THE BELIZE BRILLIANCE", "THE_BELIZE_BRILLIANCE", 280000.0f, 1500.0f, 0x3C6E3A, true,  false},
    {"THE HOUSTON SEWERS",    "THE_HOUSTON_SEWERS",    220000.0f, 1000.0f, 0x5A4630, true,  false},
    {"GRAND CANYON",          "GRAND_CANYON",          350000.0f, 6000.0f, 0xD2915A, false, false},
    {"SHARP REEF",            "SHARP_REEF",            260000.0f, 2500.0f, 0x1E5A64, false, true},
}};
// Appended to a folder name to name a stream file, for example "SKY_TOWN-low.vexlor". Index 0, the
// low level, is the reference most tests load.
const char* const level_suffixes[] = {"-low.vexlor", "-medium.vexlor", "-high.vexlor"};

// The model roles in the order the track tests them (first match wins):
// its model table, then the names only its collision table knows.
const char* const special_prefixes[] = {
    "Cooler",    "Booster",   "BoxDeSpeed", "BoxMoneyZone", "Obstacle",      "BObstacle-LightRamp",
    "CObstacle-LightRamp",    "SuckBox",    "Speederdummy", "CIcon_Box",     "BIcon_Box",
    "Icon_Box",  "HIcon_Box", "XIcon_Box",  "IIcon_Box",    "CPP",           "MegaBooster",
    "MegaCooler", "FlipScore", "SphericalObstacle", "BoxObstacle"};

// With position 0, compare clamps the length to the text, so a text shorter than the prefix never
// matches. An empty prefix matches every text.
bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The role of a model as the track sorts it; "" for the tube and scenery.
std::string role_of(const std::string& name)
{
    // Returns the first prefix in table order that the name starts with. "ObstacleMine3" gets
    // "Obstacle", while "SphericalObstacle1" does not start with "Obstacle" and gets its own role.
    for (const char* prefix : special_prefixes)
        if (starts_with(name, prefix))
            return prefix;
    // Names that match no prefix all share the empty role; the count test requires each of them to
    // be a tube segment or scenery.
    return "";
}

// Lets the tests call read_file unqualified inside this namespace.
std::string read_file(const std::string& path) { return test::read_file(path); }

// One track stream opened as the game opens it: through a locator over the
// game's folder name, its image parsers pointed at the track's media folder.
class TrackStream {
public:
    // _folder is declared before both locators, so it is already built when their initialisers
    // read it; reordering the members would hand them an empty string.
    TrackStream(const Promise& track, const char* suffix)
        : _folder(std::string("Tracks\\") + track.folder + "\\"), _locator(_folder),
          _media(_folder + "Media\\")
    {
        // For example, this looks up "SKY_TOWN-low.vexlor" through the locator over
        // "Tracks\SKY_TOWN\".
        std::unique_ptr<vlx::Archive> archive = _locator.find(std::string(track.folder) + suffix);
        // The exception escapes into the test body, where gtest reports the whole test as failed
        // instead of carrying on with an empty database.
        if (!archive)
            throw std::runtime_error("no " + _folder + track.folder + suffix);
        _objects.load_content(*archive, nullptr);
        // The parsers exist only once the stream is loaded, so they can be redirected only now.
        // Afterwards, their open() calls look in the track's "Media\" folder.
        for (vlx::GeneralImageParser* parser : all<vlx::GeneralImageParser>())
            parser->set_locator(&_media);
        // Only parentless nodes are updated. The world_matrix values that the tests read are taken
        // after this step has run.
        for (vlx::Object3D* node : all<vlx::Object3D>())
            if (node->parent == nullptr)
                node->update_transforms();
    }

    // A fresh dynamic_cast scan in stream order, so repeated calls return the same order; the zone
    // test relies on this to pair each zone with the next one.
    template <class T>
    std::vector<T*> all() const
    {
        return test::all_of<T>(_objects);
    }

    // Returns the first object of type T with that exact name, or null; callers assert non-null
    // before using the result.
    template <class T>
    T* named(const std::string& name) const
    {
        return test::named_in<T>(_objects, name);
    }

    // The reference points into the group that _objects owns, so it stays valid only while this
    // TrackStream lives. Callers can use it on a temporary only within one full expression.
    const vlx::BezierPath& path() const
    {
        // The stream must hold exactly one BezierGroup whose path list is not empty; anything else
        // throws, and the throw fails the calling test.
        const std::vector<vlx::BezierGroup*> curves = all<vlx::BezierGroup>();
        if (curves.size() != 1 || curves.front()->paths.empty())
            throw std::runtime_error("a track stream holds one curve with a path");
        return curves.front()->paths.front();
    }

    // Roles with no models get no key; the tests read the map with operator[], which inserts an
    // empty list and so yields a count of 0.
    std::map<std::string, std::vector<vlx::Model*>> models_by_role() const
    {
        std::map<std::string, std::vector<vlx::Model*>> roles;
        for (vlx::Model* model : all<vlx::Model>())
            roles[role_of(model->name())].push_back(model);
        return roles;
    }

private:
    // Holds the game-side folder with a trailing backslash, for example "Tracks\SKY_TOWN\".
    std::string _folder;
    vlx::FileArchiveLocator _locator;
    // Each image parser keeps this member's address, so the stream must outlive every later open()
    // or read of those parsers.
    vlx::FileArchiveLocator _media;
    // Owns every loaded object; all pointers that all() and named() return point into it.
    vlx::ObjectDatabase _objects;
};

// find_closest writes only the squared distance here, and the other outputs stay null. A dist_sq
// of 25 gives 5.
float curve_distance(const vlx::BezierPath& path, const vlx::Vector3& p)
{
    float dist_sq = 0.0f;
    path.find_closest(p, &dist_sq, nullptr, nullptr, nullptr);
    return std::sqrt(dist_sq);
}

// The radius of curvature is |r'|^3 / |r' x r''| at parameter u. For a circle of radius R traced
// at speed v, this gives v^3 / (v * v^2 / R) = R.
float radius_at(const vlx::BezierPath& path, float u)
{
    const vlx::Vector3 d1 = path.tangent(u), d2 = path.second_derivative(u);
    const float bend = vlx::length(vlx::cross(d1, d2));
    // A length is never negative, so this branch catches only a zero bend. Returning 1e30 lets a
    // locally straight point pass any minimum-radius check.
    return bend <= 0.0f ? 1e30f : std::pow(vlx::length(d1), 3.0f) / bend;
}

// Rows 0 to 2 of a node's own matrices: unit and square to each other.
void expect_unscaled(const vlx::Object3D& node)
{
    // Both the local and the pivot matrix are checked. Pairing row i with row (i+1) mod 3 covers
    // all three pairs, 0-1, 1-2 and 2-0, so any scale fails the length check and any shear fails
    // the dot check.
    for (const vlx::Matrix4* m : {&node.local_matrix, &node.pivot_matrix}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(vlx::length(m->row(i)), 1.0f, 1e-4f) << node.name() << " row " << i;
            EXPECT_NEAR(vlx::dot(m->row(i), m->row((i + 1) % 3)), 0.0f, 1e-4f) << node.name();
        }
    }
}

// Whether the zone's bounds hold a world point, as the zoned scene tests it.
bool zone_holds(const vlx::ScenePartition& zone, const vlx::Vector3& p)
{
    // Row 3 holds the zone's origin and rows 0 to 2 its axes. The dots project the offset onto
    // those axes, which gives local coordinates while the rows are unit and perpendicular.
    const vlx::Matrix4& w = zone.world_matrix;
    const vlx::Vector3 d = p - w.row(3);
    return zone.bounds().contains({vlx::dot(d, w.row(0)), vlx::dot(d, w.row(1)), vlx::dot(d, w.row(2))});
}

struct Triangle {
    vlx::Vector3 corner[3];
};

// The triangles a model draws, in its own space.
std::vector<Triangle> triangles(const vlx::Model& model)
{
    // Each batch must pair a NormalManagingGP as stream 0 with TopologyIP indices; any other mesh
    // type throws instead of being skipped.
    std::vector<Triangle> out;
    for (const vlx::RenderAtom& atom : model.batches) {
        const auto* vertices = dynamic_cast<const vlx::NormalManagingGP*>(atom.streams.at(0));
        const auto* indices = dynamic_cast<const vlx::TopologyIP*>(atom.indices);
        if (vertices == nullptr || indices == nullptr)
            throw std::runtime_error(model.name() + " is no generated-normal mesh");
        // Channel 0 is read as three packed floats per vertex, a 12-byte stride: vertex 5 takes
        // bytes 60 to 71.
        const std::uint8_t* positions = vertices->geometry->channel_data(0);
        // Each primitive takes three consecutive indices starting at first_index. With first_index
        // 96, t = 2 and k = 1, the index read is entry 103.
        for (std::int32_t t = 0; t < atom.primitive_count; ++t) {
            Triangle triangle;
            for (int k = 0; k < 3; ++k) {
                // at() throws std::out_of_range when the index list is shorter than
                // primitive_count claims.
                const std::uint16_t index = indices->topology->indices.at(std::size_t(atom.first_index + 3 * t + k));
                float p[3];
                // memcpy reads the floats from the byte buffer whatever its alignment.
                std::memcpy(p, positions + 12 * std::size_t(index), sizeof p);
                triangle.corner[k] = {p[0], p[1], p[2]};
            }
            out.push_back(triangle);
        }
    }
    return out;
}

// position is a curve parameter in segment units: the tests pass it to path.position and bound it
// by segment_count.
struct DescriptionLine {
    float position;
    std::string keyword;
    std::string arguments;
};

// The description's item lines, read as the game reads them.
std::vector<DescriptionLine> description_lines(const std::string& text)
{
    std::vector<DescriptionLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Strips a trailing CR, so CRLF and LF files parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Drops leading blanks; a line made only of blanks becomes empty and is skipped next.
        line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));
        // Lines starting with ';' are comments and yield no item.
        if (line.empty() || line[0] == ';')
            continue;
        // Value-initialised, so a line whose first word is not a number keeps position 0 and an
        // empty keyword.
        DescriptionLine item{};
        std::istringstream words(line);
        words >> item.position >> item.keyword;
        // The arguments are whatever follows the first occurrence of the keyword: "12.0 text
        // HELLO" gives " HELLO", and the next step trims it to "HELLO". An empty keyword is found
        // at 0, so the whole line is kept.
        std::string rest = line.substr(line.find(item.keyword) + item.keyword.size());
        // The min turns npos, the result for an all-blank remainder, into erasing everything,
        // which leaves empty arguments.
        rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
        item.arguments = rest;
        lines.push_back(item);
    }
    return lines;
}

// Every '\n' must follow a '\r', and the text must end in '\n'. Empty text fails, and a lone '\r'
// is not checked.
bool crlf_only(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return !text.empty() && text.back() == '\n';
}

// The sample data is set up once for the whole suite, and every test resolves its files through
// data().
class TrackData : public test::SampleDataSuite {
protected:
    // The sample data is prepared once under this label before the first test of the suite.
    static void SetUpTestSuite() { set_up_sample_data("trackdata_tests"); }
    static void TearDownTestSuite() { tear_down_sample_data(); }

    // Lowercases the promise's folder for the sample-data tree: "SKY_TOWN" becomes
    // "tracks/sky_town".
    static std::string folder(const Promise& track)
    {
        std::string name = track.folder;
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return "tracks/" + name;
    }
    // substr(7) drops "tracks/", so the result is, for example, the text of
    // "tracks/sky_town/sky_town.txt".
    static std::string description(const Promise& track)
    {
        const std::string f = folder(track);
        return read_file(data(f + "/" + f.substr(7) + ".txt"));
    }
};

TEST_F(TrackData, CurvesKeepTheirPromisesAtEveryLevel)
{
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        // The low stream's curve is the reference that the finer levels must match point for
        // point.
        const TrackStream low(track, level_suffixes[0]);
        const vlx::BezierPath& path = low.path();
        const std::size_t n = path.points.size();
        // A chain of k cubic segments shares its end points, so it has 3k+1 points: 16 segments
        // give 49.
        ASSERT_EQ(n % 3, 1u);
        const int k = path.segment_count();
        EXPECT_GE(k, 16);
        EXPECT_LE(k, 40);
        // Exact equality of the first and last points closes the loop, so the curve has no seam
        // gap.
        EXPECT_EQ(path.points.front().x, path.points.back().x);
        EXPECT_EQ(path.points.front().y, path.points.back().y);
        EXPECT_EQ(path.points.front().z, path.points.back().z);
        // The allowed tolerance is 10% of the promised lap.
        EXPECT_NEAR(path.total_length, track.lap_cm, 0.1f * track.lap_cm);

        // C1 joints, the closing one included: both handles on one line, same direction.
        for (int j = 0; j < k; ++j) {
            // Joint j's incoming handle is point 3j-1. For joint 0 it is point n-2, the last
            // segment's second handle, because point n-1 equals point 0: with n = 49 that is point
            // 47.
            const vlx::Vector3 before = path.points[std::size_t(j == 0 ? n - 2 : 3 * j - 1)];
            const vlx::Vector3 joint = path.points[std::size_t(3 * j)];
            const vlx::Vector3 after = path.points[std::size_t(3 * j + 1)];
            const vlx::Vector3 in = vlx::normalized(joint - before), out = vlx::normalized(after - joint);
            // On unit vectors, a dot above 0.99999 keeps the handles within about 0.26 degrees of
            // a straight line.
            EXPECT_GT(vlx::dot(in, out), 0.99999f) << "joint " << j;
        }
        // No segment exactly straight; radius and clearance as the physics needs them.
        float lowest = 1e30f, highest = -1e30f;
        for (int s = 0; s < k; ++s) {
            // Segment s uses the control points 3s to 3s+3, addressed here as p[0] to p[3].
            const vlx::Vector3* p = &path.points[std::size_t(3 * s)];
            const vlx::Vector3 chord = vlx::normalized(p[3] - p[0]);
            // Crossing with the unit chord gives each inner handle's distance from the chord line
            // through p[0]. Only when both handles lie within 0.5 of that line is the segment
            // straight.
            const float bow = std::max(vlx::length(vlx::cross(p[1] - p[0], chord)),
                                       vlx::length(vlx::cross(p[2] - p[0], chord)));
            EXPECT_GT(bow, 0.5f) << "segment " << s << " is straight";
            // 32 samples per segment, at u = s + j/32; the integer part of a parameter is the
            // segment index.
            for (int j = 0; j < 32; ++j) {
                const float u = float(s) + float(j) / 32.0f;
                EXPECT_GE(radius_at(path, u), 4000.0f) << "at " << u;
                lowest = std::min(lowest, path.position(u).y);
                highest = std::max(highest, path.position(u).y);
            }
        }
        // One unit of slack, so a flat track (hill 0) may still vary by up to 1 in height.
        EXPECT_LE(highest - lowest, 2.0f * track.hill_cm + 1.0f);
        if (track.hill_cm > 0.0f) {
            EXPECT_GE(highest - lowest, track.hill_cm);
        }

        // 8 samples per segment: with 20 segments that is 160 points, at u = 0, 0.125, and so on.
        std::vector<vlx::Vector3> samples;
        for (int j = 0; j < 8 * k; ++j)
            samples.push_back(path.position(float(j) / 8.0f));
        // Each sample is credited with an even share of the lap length.
        const float step = path.total_length / float(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            for (std::size_t j = i + 1; j < samples.size(); ++j) {
                // The shorter way round the loop: with 160 samples, samples 0 and 150 are 10 steps
                // apart.
                const float along = step * float(std::min(j - i, samples.size() - (j - i)));
                // Parts of the curve at least 6000 apart along the track must stay at least 2000
                // apart in space, so the course never comes close to itself.
                if (along >= 6000.0f) {
                    EXPECT_GE(vlx::length(samples[i] - samples[j]), 2000.0f) << "samples " << i << " and " << j;
                }
            }

        // The finer levels share the curve.
        for (const char* suffix : {level_suffixes[1], level_suffixes[2]}) {
            const TrackStream finer(track, suffix);
            // Every finer level must have the same point count and exactly the same points as the
            // low level.
            ASSERT_EQ(finer.path().points.size(), n) << suffix;
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_EQ(vlx::length(finer.path().points[i] - path.points[i]), 0.0f) << suffix;
            // The size limit is 4u << 20, that is 4194304 bytes, per stream file; the path is the
            // lowercased one, for example "tracks/sky_town/sky_town-medium.vexlor".
            EXPECT_LT(fs::file_size(data(folder(track) + "/" + folder(track).substr(7) + suffix)), 4u << 20);
        }
    }
}

TEST_F(TrackData, SpecialObjectsComeInTheirCountsUnscaled)
{
    for (std::size_t t = 0; t < promises.size(); ++t) {
        const Promise& track = promises[t];
        // Only the first track lacks the race extras: checkpoint portals and grid dummies.
        const bool extras = t != 0;
        std::size_t checkpoints = 0;
        // Adding a bool counts the description's checkpoint lines; portals must match that number.
        for (const DescriptionLine& line : description_lines(description(track)))
            checkpoints += line.keyword == "checkpoint";
        for (const char* suffix : level_suffixes) {
            SCOPED_TRACE(std::string(track.name) + suffix);
            const TrackStream stream(track, suffix);
            auto roles = stream.models_by_role();
            // Reads through operator[], so a role with no models counts as 0.
            auto count = [&](const char* role) { return roles[role].size(); };

            EXPECT_GE(count("Booster"), 2u);
            EXPECT_LE(count("Booster"), 3u);
            EXPECT_GE(count("Cooler"), 1u);
            EXPECT_LE(count("Cooler"), 2u);
            EXPECT_GE(count("SphericalObstacle"), 1u);
            EXPECT_LE(count("SphericalObstacle"), 3u);
            // Each booster and cooler comes with one light ramp and one icon box of its letter.
            EXPECT_EQ(count("BObstacle-LightRamp"), count("Booster"));
            EXPECT_EQ(count("CObstacle-LightRamp"), count("Cooler"));
            EXPECT_EQ(count("BIcon_Box"), count("Booster"));
            EXPECT_EQ(count("CIcon_Box"), count("Cooler"));
            EXPECT_EQ(count("BoxObstacle") > 0, track.box_obstacles);
            // Each obstacle, spherical or box, is matched by one model in the "Obstacle" role.
            EXPECT_EQ(count("Obstacle"), count("SphericalObstacle") + count("BoxObstacle"));
            EXPECT_EQ(count("Icon_Box"), count("Obstacle"));
            EXPECT_EQ(count("BoxDeSpeed"), 1u);
            EXPECT_EQ(count("XIcon_Box"), 1u);
            // An assertion rather than an expectation, because the next line calls front().
            ASSERT_EQ(count("BoxMoneyZone"), 1u);
            EXPECT_EQ(roles["BoxMoneyZone"].front()->name(), "BoxMoneyZoneA");
            for (const char* mega : {"MegaBooster", "MegaCooler", "FlipScore"})
                EXPECT_EQ(count(mega), track.mega_objects ? 1u : 0u) << mega;
            EXPECT_EQ(count("CPP"), extras ? checkpoints : 0u);
            // Eight dummies, the grid slots 0 to 7 that the portal test places.
            EXPECT_EQ(count("Speederdummy"), extras ? 8u : 0u);
            EXPECT_EQ(count("SuckBox"), t == 0 || t == 2 ? 1u : 0u);   // for the opponents' perception
            EXPECT_EQ(count("HIcon_Box"), 0u);
            EXPECT_EQ(count("IIcon_Box"), t == 0 ? 1u : 0u);   // the first track shows every marker family

            // Everything else is the tube or scenery, named clear of every prefix.
            std::size_t tube = 0;
            // The light set is asserted non-null before its name is read, and every such model
            // must use the set named "LightSet:All Lights".
            for (const vlx::Model* model : roles[""]) {
                EXPECT_TRUE(starts_with(model->name(), "segment_track_") || starts_with(model->name(), "scenery_"))
                    << model->name();
                tube += starts_with(model->name(), "segment_track_");
                ASSERT_NE(model->light_set, nullptr);
                EXPECT_EQ(model->light_set->name(), "LightSet:All Lights");
            }
            // One tube model per curve segment.
            EXPECT_EQ(int(tube), stream.path().segment_count());
            // The scale check covers only role models; the tube and scenery are not checked.
            for (const auto& [role, models] : roles)
                if (!role.empty())
                    for (const vlx::Model* model : models)
                        expect_unscaled(*model);

            // Every image the stream names lies in the track's media folder.
            for (vlx::GeneralImageParser* image : stream.all<vlx::GeneralImageParser>()) {
                EXPECT_NO_THROW(image->open()) << image->image_name();
                image->close();
            }
        }
    }
}

TEST_F(TrackData, TubeFacesInwardSeeThroughAndCoarsensWithTheLevel)
{
    struct Level {
        const char* suffix;
        std::size_t triangles_per_segment;   // 2 x sides x rings
    };
    // For example, the low level has 2 x 8 x 2 = 32 triangles per segment, the medium 96 and the
    // high 256.
    const Level levels[] = {{"-low.vexlor", 2 * 8 * 2}, {"-medium.vexlor", 2 * 12 * 4}, {"-high.vexlor", 2 * 16 * 8}};
    for (const Promise& track : promises) {
        // Starting from 0 means even the low level needs some scenery, and each finer level must
        // have strictly more.
        std::size_t scenery_before = 0;
        for (const Level& level : levels) {
            SCOPED_TRACE(std::string(track.name) + level.suffix);
            const TrackStream stream(track, level.suffix);
            const vlx::BezierPath& path = stream.path();
            std::size_t scenery = 0;
            for (const vlx::Model* model : stream.all<vlx::Model>()) {
                scenery += starts_with(model->name(), "scenery_");
                if (!starts_with(model->name(), "segment_track_"))
                    continue;
                // Drawn from inside: every face turns towards the curve, at the tube's radius.
                const std::vector<Triangle> mesh = triangles(*model);
                EXPECT_EQ(mesh.size(), level.triangles_per_segment) << model->name();
                // The world origin is the translation row; the corners are in model space and are
                // offset by it.
                const vlx::Vector3 origin = model->world_matrix.row(3);
                for (const Triangle& t : mesh) {
                    const vlx::Vector3 centroid = origin + (t.corner[0] + t.corner[1] + t.corner[2]) * (1.0f / 3.0f);
                    vlx::Vector3 nearest;
                    float dist_sq = 0.0f;
                    path.find_closest(centroid, &dist_sq, &nearest, nullptr, nullptr);
                    // The right-hand normal of the stored corner order must point towards the
                    // nearest curve point, so faces turn inward.
                    const vlx::Vector3 normal = vlx::cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]);
                    ASSERT_GT(vlx::dot(normal, nearest - centroid), 0.0f) << model->name() << " faces outward";
                    // Every corner must lie 440 plus or minus 5 from the curve; the other tests
                    // measure objects against this same radius.
                    EXPECT_NEAR(curve_distance(path, origin + t.corner[0]), 440.0f, 5.0f) << model->name();
                }
                // See-through: alpha-blended, with panes of low alpha between opaque frames.
                ASSERT_EQ(model->batch_count(), 1u);
                // The single batch's material is found through its index into the material group.
                vlx::Material* material = model->material_group->materials.at(std::size_t(model->material_indices[0]));
                EXPECT_EQ(material->blend_mode, vlx::Material::kAlphaBlend);
                ASSERT_NE(material->diffuse_texture, nullptr);
            }
            EXPECT_GT(scenery, scenery_before) << "no more scenery than the level below";
            scenery_before = scenery;
        }
    }
    // Only the first track's window texture is inspected for its alpha values.
    vlx::FileArchiveLocator media("Tracks\\SKY_TOWN\\Media\\");
    vlx::GeneralImageParser window("tube_window", &media);
    window.open();
    vlx::ImageInfo info;
    window.get_info(info);
    ASSERT_EQ(info.format, vlx::A8R8G8B8);
    // Level 0 as A8R8G8B8 takes 4 bytes per pixel.
    std::vector<std::uint8_t> pixels(std::size_t(info.width * info.height * 4));
    window.read_level(pixels.data(), info);
    std::set<std::uint8_t> alphas;
    // As read here, alpha is byte 3 of each 4-byte pixel.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        alphas.insert(pixels[i]);
    // The set is ordered, so rbegin() is the highest alpha and must be fully opaque, while begin()
    // is the lowest and must be below 128.
    EXPECT_EQ(*alphas.rbegin(), 255);
    EXPECT_LT(*alphas.begin(), 128);
}

TEST_F(TrackData, PowerUpsObstaclesAndBoxesSitWhereTheRacersPass)
{
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        // The high level is used for these placement checks.
        const TrackStream stream(track, level_suffixes[2]);
        const vlx::BezierPath& path = stream.path();
        auto roles = stream.models_by_role();
        // Booster and cooler spheres (1.2 x the bounds) fill the tube where they stand.
        for (const char* role : {"Booster", "Cooler"})
            for (const vlx::Model* model : roles[role]) {
                // The radius must be 400 plus or minus 20, and 1.2 times it must reach the tube
                // wall: even 380 x 1.2 = 456, which is at least 440.
                EXPECT_NEAR(model->bounds.radius, 400.0f, 20.0f) << model->name();
                EXPECT_GE(1.2f * model->bounds.radius, 440.0f) << model->name();
                EXPECT_LT(curve_distance(path, model->world_matrix.row(3)), 5.0f) << model->name();
            }
        // Spherical obstacles: 120 cm, off the curve, inside the tube.
        for (const vlx::Model* model : roles["SphericalObstacle"]) {
            // The radius is 120 within 0.5.
            EXPECT_NEAR(model->bounds.radius, 120.0f, 0.5f) << model->name();
            const float off = curve_distance(path, model->world_matrix.row(3));
            // The centre must lie more than a radius off the curve, so the sphere never covers the
            // curve itself; it must also stay inside the tube. For example, an offset of 300 plus
            // 120 is 420, which is within 440.
            EXPECT_GT(off, 120.0f) << model->name();
            EXPECT_LE(off + model->bounds.radius, 440.0f) << model->name();
        }
        // The boxes span the tube, their origin at their centre, on the curve.
        for (const char* role : {"BoxDeSpeed", "BoxMoneyZone"})
            for (const vlx::Model* model : roles[role]) {
                const vlx::Bounds& b = model->bounds;
                // Opposite bounds must cancel, so the box is centred on its origin.
                EXPECT_NEAR(b.min.x + b.max.x, 0.0f, 0.01f);
                EXPECT_NEAR(b.min.y + b.max.y, 0.0f, 0.01f);
                EXPECT_NEAR(b.min.z + b.max.z, 0.0f, 0.01f);
                // The half extent in both y and z must reach at least 439, almost the 440 radius.
                EXPECT_GE(std::min(b.max.y, b.max.z), 439.0f) << model->name();
                EXPECT_LT(curve_distance(path, model->world_matrix.row(3)), 5.0f) << model->name();
            }
        // Icon boxes stand at what they mark.
        auto near_one_of = [&](const vlx::Model* icon, const std::vector<vlx::Model*>& marked) {
            for (const vlx::Model* m : marked)
                if (vlx::length(m->world_matrix.row(3) - icon->world_matrix.row(3)) < 1.0f)
                    return true;
            return false;
        };
        // Obstacle icons may mark either a spherical obstacle or a box obstacle.
        std::vector<vlx::Model*> obstacles = roles["SphericalObstacle"];
        obstacles.insert(obstacles.end(), roles["BoxObstacle"].begin(), roles["BoxObstacle"].end());
        for (const auto& [icon, marked] : std::vector<std::pair<const char*, std::vector<vlx::Model*>>>{
                 {"BIcon_Box", roles["Booster"]}, {"CIcon_Box", roles["Cooler"]},
                 {"Icon_Box", obstacles}, {"XIcon_Box", roles["BoxDeSpeed"]}})
            for (const vlx::Model* model : roles[icon])
                EXPECT_TRUE(near_one_of(model, marked)) << model->name();
    }
}

TEST_F(TrackData, PortalsCamerasAndGridDummiesOnTheRaceTracks)
{
    // The loop starts at 1, because the first track has no portals, grid dummies or race cameras.
    for (std::size_t t = 1; t < promises.size(); ++t) {
        const Promise& track = promises[t];
        SCOPED_TRACE(track.name);
        // The medium level is used here.
        const TrackStream stream(track, level_suffixes[1]);
        const vlx::BezierPath& path = stream.path();
        auto roles = stream.models_by_role();

        // A portal at every checkpoint, its x axis along the curve; its
        // material picks the distorted self-illumination method.
        std::vector<float> checkpoints;
        for (const DescriptionLine& line : description_lines(description(track)))
            if (line.keyword == "checkpoint")
                checkpoints.push_back(line.position);
        std::vector<vlx::Model*> portals = roles["CPP"];
        // Sorted by name lexicographically, so the c-th portal is paired with the c-th checkpoint
        // only as long as the names sort in checkpoint order.
        std::sort(portals.begin(), portals.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
        ASSERT_EQ(portals.size(), checkpoints.size());
        for (std::size_t c = 0; c < portals.size(); ++c) {
            const vlx::Model& portal = *portals[c];
            // The portal's origin must lie within 1 of the curve point at the checkpoint's
            // parameter.
            EXPECT_LT(vlx::length(portal.world_matrix.row(3) - path.position(checkpoints[c])), 1.0f);
            const vlx::Vector3 along = vlx::normalized(path.tangent(checkpoints[c]));
            // The portal's x axis must lie within about 2.6 degrees of the curve's direction.
            EXPECT_GT(vlx::dot(vlx::normalized(portal.world_matrix.row(0)), along), 0.999f);
            ASSERT_EQ(portal.batch_count(), 1u);
            const vlx::Material* material =
                portal.material_group->materials.at(std::size_t(portal.material_indices.front()));
            EXPECT_NE(material->distortion_texture, nullptr);
            EXPECT_NE(material->self_illumination_texture, nullptr);
            EXPECT_EQ(material->bump_texture, nullptr);
        }

        // The grid dummies stand where the game puts slots 0 to 7; the first
        // upright on the floor of the tube.
        vlx::BezierGroup* curve = stream.all<vlx::BezierGroup>().front();
        // The curve is wrapped the way the game's start-grid code takes it, so the expected
        // transforms come from that code.
        const TrackCurve record{curve, kTrackTubeValue};
        for (int slot = 0; slot < 8; ++slot) {
            const auto* dummy = stream.named<vlx::Model>("Speederdummy" + std::to_string(slot));
            ASSERT_NE(dummy, nullptr) << slot;
            const vlx::Matrix4 expected = grid_start_transform(record, slot);
            if (slot == 0) {
                // Slot 0's up row must lie within about 26 degrees of world y.
                EXPECT_GT(expected.row(1).y, 0.9f);
            }
            // Rows 0 to 2 must match within 1e-3, and the position within 0.5.
            for (int row = 0; row < 4; ++row)
                EXPECT_LT(vlx::length(dummy->world_matrix.row(row) - expected.row(row)), row == 3 ? 0.5f : 1e-3f)
                    << "slot " << slot << " row " << row;
        }

        // Intro cameras, and fly-bys of 4 to 8 seconds driven on the camera and its target.
        std::size_t intro = 0;
        // A set, so fly-by names count once however many cameras share them.
        std::set<std::string> flybys;
        for (const vlx::Camera* camera : stream.all<vlx::Camera>()) {
            intro += starts_with(camera->name(), "Introcam");
            if (starts_with(camera->name(), "C_"))
                flybys.insert(camera->name());
        }
        EXPECT_GE(intro, 1u);
        // The announcer over the intro, and its rare spoof, in the media folder.
        const std::string file = folder(track).substr(7);
        for (const std::string& clip : {"speaker_" + file + ".wav", "speaker_" + file + "_spoof.wav"})
            EXPECT_EQ(read_file(data(folder(track) + "/media/" + clip)).substr(0, 4), "RIFF") << clip;
        EXPECT_GE(flybys.size(), 1u);
        EXPECT_LE(flybys.size(), 2u);
        for (const std::string& name : flybys) {
            bool on_camera = false, on_target = false;
            float start = 1e30f, end = -1e30f;
            // Every controller driving either the camera or its ".Target" object widens one shared
            // time span.
            for (const vlx::TMController* motion : stream.all<vlx::TMController>()) {
                if (motion->object() == nullptr)
                    continue;
                const std::string& object = motion->object()->name();
                if (object != name && object != name + ".Target")
                    continue;
                (object == name ? on_camera : on_target) = true;
                start = std::min(start, motion->start_time());
                end = std::max(end, motion->end_time());
            }
            EXPECT_TRUE(on_camera && on_target) << name;
            // The combined span of camera and target motion must last 4 to 8 seconds.
            EXPECT_GE(end - start, 4.0f) << name;
            EXPECT_LE(end - start, 8.0f) << name;
        }
    }
}

TEST_F(TrackData, ZonesCoverEveryCameraPositionAndShowTheTubeThere)
{
    for (const Promise& track : promises)
        for (const char* suffix : level_suffixes) {
            SCOPED_TRACE(std::string(track.name) + suffix);
            const TrackStream stream(track, suffix);
            const vlx::BezierPath& path = stream.path();
            const std::vector<vlx::ScenePartition*> zones = stream.all<vlx::ScenePartition>();
            // Four to eight zones per level.
            ASSERT_GE(zones.size(), 4u);
            ASSERT_LE(zones.size(), 8u);

            // Every visible model is listed somewhere.
            std::set<const vlx::RenderableObject3D*> listed;
            for (const vlx::ScenePartition* zone : zones)
                listed.insert(zone->renderables.begin(), zone->renderables.end());
            for (const vlx::Model* model : stream.all<vlx::Model>()) {
                const std::string role = role_of(model->name());
                // The tube, scenery, "Obstacle" models, portals and light ramps must be listed;
                // boosters, coolers, boxes and icons are not required.
                if (role.empty() || role == "Obstacle" || role == "CPP" || starts_with(role, "BObstacle") ||
                    starts_with(role, "CObstacle")) {
                    // A set's count is 0 or 1, so this checks presence only, not duplicates across
                    // zones.
                    EXPECT_EQ(listed.count(model), 1u) << model->name() << " is in no zone";
                }
            }

            // Along the curve, the first zone holding the camera draws the tube
            // there and ahead, and each zone overlaps the next one.
            std::set<std::pair<std::size_t, std::size_t>> overlaps;
            // Steps of 0.1 through the parameter: 20 segments give about 200 points.
            for (float u = 0.0f; u < float(path.segment_count()); u += 0.1f) {
                const vlx::Vector3 p = path.position(u);
                // Zones are paired with the next one in stream order, wrapping from the last back
                // to the first.
                for (std::size_t z = 0; z < zones.size(); ++z)
                    if (zone_holds(*zones[z], p) && zone_holds(*zones[(z + 1) % zones.size()], p))
                        overlaps.insert({z, (z + 1) % zones.size()});
                // The first zone in stream order that holds the point is the one whose drawing
                // list is checked.
                const auto zone = std::find_if(zones.begin(), zones.end(), [&](auto* z) { return zone_holds(*z, p); });
                ASSERT_NE(zone, zones.end()) << "no zone at " << u;
                for (int ahead : {0, 1}) {
                    char name[32];
                    // Two-digit names: at u = 3.4 the segments are 03 and 04, and at u = 19.5 on a
                    // 20-segment curve they are 19 and 00.
                    std::snprintf(name, sizeof name, "segment_track_%02d",
                                  (int(u) + ahead) % path.segment_count());
                    const auto* segment = stream.named<vlx::Model>(name);
                    ASSERT_NE(segment, nullptr) << name;
                    // Each of those segments must appear exactly once in that zone's list.
                    EXPECT_EQ(std::count((*zone)->renderables.begin(), (*zone)->renderables.end(), segment), 1)
                        << name << " not drawn at " << u;
                }
            }

            // Every pair in the ring must overlap somewhere along the curve.
            EXPECT_EQ(overlaps.size(), zones.size());

            // Every camera, and every place a fly-by passes.
            std::vector<vlx::Vector3> cameras;
            // Fixed cameras count at their loaded positions.
            for (const vlx::Camera* camera : stream.all<vlx::Camera>())
                cameras.push_back(camera->world_matrix.row(3));
            // Camera-driven controllers are sampled every 0.1 second across their span; each
            // update moves the camera to the sampled position.
            for (vlx::TMController* motion : stream.all<vlx::TMController>())
                if (dynamic_cast<vlx::Camera*>(motion->object()) != nullptr)
                    for (float time = motion->start_time(); time <= motion->end_time(); time += 0.1f) {
                        vlx::FrameTime frame;
                        frame.time = time;
                        motion->update(frame);
                        cameras.push_back(motion->position());
                    }
            for (const vlx::Vector3& p : cameras)
                EXPECT_TRUE(std::any_of(zones.begin(), zones.end(), [&](auto* z) { return zone_holds(*z, p); }))
                    << "camera at " << p.x << " " << p.y << " " << p.z << " is in no zone";
        }
}

TEST_F(TrackData, FogKeysReadThroughTheConfigurationReader)
{
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        const std::string path = data(folder(track) + "/fog.txt");
        const std::string text = read_file(path);
        // The fog file must use CRLF line ends throughout.
        EXPECT_TRUE(crlf_only(text));
        // Densities in fixed notation: digits and a point, no exponent.
        for (std::size_t at = text.find("[density]="); at != std::string::npos; at = text.find("[density]=", at + 1)) {
            const std::size_t value = at + 10;
            const std::string number = text.substr(value, text.find(';', value) - value);
            EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
            // Starting with "0." keeps every density below 1 in plain decimal form.
            EXPECT_EQ(number.substr(0, 2), "0.") << number;
        }
        // The fog key positions are bounded by the low stream's segment count.
        const int segments = TrackStream(track, level_suffixes[0]).path().segment_count();

        // The file is read through the game's locator path and configuration reader, not from the
        // sample-data path.
        vlx::FileArchiveLocator locator(std::string("Tracks\\") + track.folder + "\\");
        std::unique_ptr<vlx::Archive> archive = locator.find("fog.txt");
        ASSERT_TRUE(archive);
        ConfigDatabase config;
        config.load(*archive);
        std::int32_t keys = 0;
        // If the key is missing, the count stays 0 and the next check fails.
        config.get_integer("total fogkeys", keys);
        EXPECT_GE(keys, 2);
        EXPECT_LE(keys, 4);
        float previous = -1.0f;
        // The keys are named key0, key1 and so on, each with ".density", ".position" and ".color".
        for (int i = 0; i < keys; ++i) {
            const std::string key = "key" + std::to_string(i);
            float density = 0.0f, position = 0.0f;
            std::int32_t colour = 0;
            config.get_float(key + ".density", density);
            config.get_float(key + ".position", position);
            config.get_integer(key + ".color", colour);
            // Starting from -1 means key 0 must only be at least 0, and each later key must lie
            // strictly after the one before.
            EXPECT_GT(position, previous) << key;
            EXPECT_GE(position, 0.0f) << key;
            EXPECT_LT(position, float(segments)) << key;
            previous = position;
            // Densities must lie between 0.00001 and 0.0001.
            EXPECT_GE(density, 0.00001f) << key;
            EXPECT_LE(density, 0.0001f) << key;
            EXPECT_GE(colour, 0);
            EXPECT_LE(colour, 0xFFFFFF);
            if (i == 0) {
                // Only the first key's colour is tied to the promise.
                EXPECT_EQ(std::uint32_t(colour), track.fog_rgb);
            }
        }
    }
}

// Mean colour of rows [first, last) of a face, red, green and blue 0 to 255.
struct Mean {
    float r, g, b;
};

TEST_F(TrackData, SkyFacesAreGradientsPaintedForTheirFaces)
{
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        vlx::FileArchiveLocator media(std::string("Tracks\\") + track.folder + "\\Media\\");
        std::map<std::string, std::vector<std::uint8_t>> faces;
        for (const char* face : {"sky_up", "sky_dn", "sky_lf", "sky_rt", "sky_fr", "sky_bk"}) {
            // Each face is opened through the game's media locator and must be a 256 by 256 R8G8B8
            // image.
            vlx::GeneralImageParser parser(face, &media);
            ASSERT_NO_THROW(parser.open()) << face;
            vlx::ImageInfo info;
            parser.get_info(info);
            EXPECT_EQ(info.width, 256) << face;
            EXPECT_EQ(info.height, 256) << face;
            ASSERT_EQ(info.format, vlx::R8G8B8) << face;
            std::vector<std::uint8_t>& pixels = faces[face];
            pixels.resize(256 * 256 * 3);
            parser.read_level(pixels.data(), info);
            parser.close();
            // The file must be an 18-byte TGA header plus the raw pixels, 18 + 196608 bytes, with
            // nothing else stored.
            EXPECT_EQ(read_file(data(folder(track) + "/media/" + face + ".tga")).size(), 18u + 256 * 256 * 3);
        }
        // Averages rows [first, last), with 256 pixels per row; as read here, the bytes of each
        // pixel run blue, green, red.
        auto mean = [&](const std::string& face, int first, int last) {
            Mean m{0, 0, 0};
            const std::vector<std::uint8_t>& p = faces[face];
            for (int i = first * 256; i < last * 256; ++i) {
                m.b += p[std::size_t(3 * i)];
                m.g += p[std::size_t(3 * i + 1)];
                m.r += p[std::size_t(3 * i + 2)];
            }
            // For example, rows 0 to 16 average 4096 pixels.
            const float n = float((last - first) * 256);
            return Mean{m.r / n, m.g / n, m.b / n};
        };
        // Sky is bluer than ground: the zenith face above the nadir face,
        // and on every side face the top above the bottom.
        auto blueness = [](const Mean& m) { return m.b - m.r; };
        // The test takes sky_bk as the zenith face and sky_fr as the nadir face.
        const Mean zenith = mean("sky_bk", 0, 256), nadir = mean("sky_fr", 0, 256);
        EXPECT_GT(blueness(zenith), blueness(nadir) + 10.0f);
        for (const char* side : {"sky_up", "sky_dn", "sky_lf", "sky_rt"}) {
            // The top 16 rows must be at least 10 bluer than the bottom 16 rows.
            EXPECT_GT(blueness(mean(side, 0, 16)), blueness(mean(side, 240, 256)) + 10.0f) << side;
            // The bottom of a side face meets the ground.
            EXPECT_NEAR(mean(side, 250, 256).r, nadir.r, 40.0f) << side;
        }
        // Clouds: the zenith face is no flat fill.
        const std::vector<std::uint8_t>& top = faces["sky_bk"];
        // More than 40 distinct byte values across all channels of the zenith face.
        EXPECT_GT(std::set<std::uint8_t>(top.begin(), top.end()).size(), 40u);
    }
}

// The image loader tries ".dds", then ".mip", then ".tga": the scenery comes
// as a DXT1 DDS and the tube as a MIP, both through the material the race
// draws, so a race reads every file form. Each level is read as a device
// with block compression asks for it (the stored format at every size of
// the chain) and level 0 as one without (decoded).
TEST_F(TrackData, SceneryIsADxt1DdsAndTheTubeAMipThroughTheirMaterials)
{
    // Follows the chain from material to SimpleTexture to GeneralImageParser and returns null at
    // any missing or differently typed link.
    auto diffuse_image = [](const TrackStream& stream, const char* material) -> vlx::GeneralImageParser* {
        vlx::Material* m = stream.named<vlx::Material>(material);
        if (m == nullptr || m->diffuse_texture == nullptr)
            return nullptr;
        auto* texture = dynamic_cast<vlx::SimpleTexture*>(m->diffuse_texture);
        return texture ? dynamic_cast<vlx::GeneralImageParser*>(texture->producer) : nullptr;
    };
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        const std::string media = data(folder(track) + "/media/");
        // Only the DDS and MIP files exist on disk, so the loader's search order must land on
        // them.
        EXPECT_TRUE(fs::exists(media + "scenery_rock.dds"));
        EXPECT_TRUE(fs::exists(media + "tube_window.mip"));
        EXPECT_FALSE(fs::exists(media + "scenery_rock.tga"));
        EXPECT_FALSE(fs::exists(media + "tube_window.tga"));
        const TrackStream stream(track, level_suffixes[1]);

        vlx::GeneralImageParser* rock = diffuse_image(stream, "Material:Scenery");
        ASSERT_NE(rock, nullptr);
        rock->open();
        // After open(), current_parser() tells which format was actually chosen.
        ASSERT_NE(dynamic_cast<vlx::DDSImageParser*>(rock->current_parser()), nullptr);
        vlx::ImageInfo info;
        rock->get_info(info);
        ASSERT_EQ(info.format, vlx::DXT1);
        ASSERT_EQ(info.width, 64);
        ASSERT_EQ(info.height, 64);
        // Reads the chain of sizes 64, 32 and so on down to 1, each in its stored DXT1 form.
        for (std::int32_t side = 64; side >= 1; side /= 2) {
            std::vector<std::uint8_t> blocks(vlx::image_bytes(vlx::DXT1, side, side));
            EXPECT_NO_THROW(rock->read_level(blocks.data(), {vlx::DXT1, side, side})) << side;
        }
        // Decoded: a noisy rock whose smallest level is the average of the largest.
        std::vector<std::uint8_t> rgb(64 * 64 * 3), one(3);
        // The same image, decoded into R8G8B8 at full size and at 1 by 1.
        rock->read_level(rgb.data(), {vlx::R8G8B8, 64, 64});
        rock->read_level(one.data(), {vlx::R8G8B8, 1, 1});
        rock->close();
        // More than 8 distinct byte values, so the rock is not a flat fill.
        EXPECT_GT(std::set<std::uint8_t>(rgb.begin(), rgb.end()).size(), 8u);
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            // Each channel's mean over the 4096 pixels must lie within 8 of the 1 by 1 level.
            for (std::size_t i = std::size_t(c); i < rgb.size(); i += 3)
                sum += rgb[i];
            EXPECT_NEAR(sum / (64 * 64), one[std::size_t(c)], 8.0) << "channel " << c;
        }

        vlx::GeneralImageParser* tube = diffuse_image(stream, "Material:Tube");
        ASSERT_NE(tube, nullptr);
        tube->open();
        auto* mip = dynamic_cast<vlx::MIPImageParser*>(tube->current_parser());
        ASSERT_NE(mip, nullptr);
        // The tube's MIP file must hold seven level sizes.
        EXPECT_EQ(mip->level_sizes().size(), 7u);
        tube->get_info(info);
        ASSERT_EQ(info.format, vlx::A8R8G8B8);
        std::vector<std::uint8_t> argb(8 * 8 * 4);
        // Reads the 8 by 8 level as A8R8G8B8.
        tube->read_level(argb.data(), {vlx::A8R8G8B8, 8, 8});
        tube->close();
        // Frames and panes filtered together, still partly see-through.
        std::set<std::uint8_t> alphas;
        for (std::size_t i = 3; i < argb.size(); i += 4)
            alphas.insert(argb[i]);
        // The filtered level must keep some alpha below 255, and its highest alpha must exceed 64.
        EXPECT_LT(*alphas.begin(), 255);
        EXPECT_GT(*alphas.rbegin(), 64);
    }
}

// Every visible mine turns about its own up axis, a turn every few seconds,
// through a looping quaternion controller the track plays in the race; its
// place and its collision volume stay where they are.
TEST_F(TrackData, MinesSpinThroughALoopingQuaternionController)
{
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        const TrackStream stream(track, level_suffixes[2]);
        // The "Obstacle" role includes the mines, whose names start with that prefix.
        const std::vector<vlx::Model*> mines = stream.models_by_role()["Obstacle"];
        std::size_t spinning = 0;
        for (vlx::TMController* motion : stream.all<vlx::TMController>()) {
            // Only controllers that drive models named "ObstacleMine..." count.
            auto* model = dynamic_cast<vlx::Model*>(motion->object());
            if (model == nullptr || !starts_with(model->name(), "ObstacleMine"))
                continue;
            SCOPED_TRACE(model->name());
            ++spinning;
            EXPECT_EQ(motion->position_controller(), nullptr);
            auto* spin = dynamic_cast<vlx::QuatLinearRotController*>(motion->rotation_controller());
            ASSERT_NE(spin, nullptr);
            // The rotation needs at least four keys, and one turn lasts the controller's span,
            // from 1 to 10 seconds.
            EXPECT_GE(spin->track().keys().size(), 4u);
            const float turn = spin->end_time() - spin->start_time();
            EXPECT_GE(turn, 1.0f);
            EXPECT_LE(turn, 10.0f);

            // The loaded pose is saved before any update, to compare against and to restore
            // afterwards.
            const vlx::Matrix4 placed = model->local_matrix;
            const vlx::Vector3 at = model->position;
            auto matrix_at = [&](float t) {
                vlx::FrameTime frame;
                frame.time = t;
                motion->update(frame);
                return model->local_matrix;
            };
            // At time 0 and at twice the turn, the rows must equal the loaded ones; the
            // quarter-turn rows must stay unit length.
            const vlx::Matrix4 start = matrix_at(0.0f);
            const vlx::Matrix4 quarter = matrix_at(turn / 4.0f);
            const vlx::Matrix4 again = matrix_at(turn * 2.0f);   // two whole turns: looped
            for (int r = 0; r < 3; ++r) {
                EXPECT_LT(vlx::length(start.row(r) - placed.row(r)), 1e-3f) << "row " << r;
                EXPECT_LT(vlx::length(again.row(r) - placed.row(r)), 1e-3f) << "row " << r;
                EXPECT_NEAR(vlx::length(quarter.row(r)), 1.0f, 1e-3f) << "row " << r;
            }
            // A quarter turn about the up row: up stays, the side row lands on
            // the old forward row (or against it).
            EXPECT_LT(vlx::length(quarter.row(1) - placed.row(1)), 1e-3f);
            EXPECT_NEAR(std::fabs(vlx::dot(quarter.row(0), placed.row(2))), 1.0f, 1e-3f);
            EXPECT_LT(vlx::length(model->position - at), 1e-3f);
            // Puts the model back as it was loaded, undoing the sampling.
            model->local_matrix = placed;
        }
        // On tracks with box obstacles, one "Obstacle" model does not spin.
        EXPECT_EQ(spinning, mines.size() - std::size_t(track.box_obstacles ? 1 : 0));
        EXPECT_GE(spinning, 1u);
    }
}

TEST_F(TrackData, DescriptionsListTheirItemsInOrder)
{
    // Counts sound lines across all tracks; exactly two are expected in total.
    int spoken = 0;
    for (const Promise& track : promises) {
        SCOPED_TRACE(track.name);
        const std::string text = description(track);
        EXPECT_TRUE(crlf_only(text));
        const int segments = TrackStream(track, level_suffixes[0]).path().segment_count();
        const std::vector<DescriptionLine> lines = description_lines(text);
        std::map<std::string, int> counts;
        float previous = -1.0f;
        // A curve needs a fetch point after the previous curve and must not open inside another
        // curve; a straight closes the open curve.
        bool fetched = false, in_curve = false;
        for (const DescriptionLine& line : lines) {
            ++counts[line.keyword];
            // Positions never decrease and stay within [0, segments).
            EXPECT_GE(line.position, previous) << line.keyword;
            EXPECT_GE(line.position, 0.0f);
            EXPECT_LT(line.position, float(segments));
            previous = line.position;
            if (line.keyword == "text") {
                std::string upper = line.arguments;
                for (char& c : upper)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                // toupper leaves everything but letters alone, so this requires text without
                // lower-case letters.
                EXPECT_EQ(line.arguments, upper);
                EXPECT_FALSE(line.arguments.empty());
            } else if (line.keyword == "fetchpoint") {
                fetched = true;
            } else if (line.keyword == "curve") {
                EXPECT_TRUE(fetched) << "no fetch point before the bend at " << line.position;
                EXPECT_FALSE(in_curve);
                fetched = false;
                in_curve = true;
            } else if (line.keyword == "straight") {
                EXPECT_TRUE(in_curve) << "a straight at " << line.position << " ends no bend";
                in_curve = false;
                // The straight's arguments must start with a number; stof throws on anything else,
                // which fails the test.
                const float end = std::stof(line.arguments);
                EXPECT_GE(end, 0.0f);
                EXPECT_LT(end, float(segments));
            } else if (line.keyword == "sound") {
                // The clip name is everything before the first comma: "clip.wav,1" gives
                // "clip.wav".
                const std::string clip = line.arguments.substr(0, line.arguments.find(','));
                const std::string wav = read_file(data(folder(track) + "/media/" + clip));
                EXPECT_EQ(wav.substr(0, 4), "RIFF") << clip;
                EXPECT_GT(wav.size(), 1000u) << clip;
                ++spoken;
            } else {
                // Any other keyword must be "checkpoint".
                EXPECT_EQ(line.keyword, "checkpoint");
            }
        }
        EXPECT_FALSE(in_curve) << "the last bend has no straight";
        // Three to five checkpoints per track.
        EXPECT_GE(counts["checkpoint"], 3);
        EXPECT_LE(counts["checkpoint"], 5);
        EXPECT_GE(counts["curve"], 1);
        EXPECT_GE(counts["text"], 1);
        const auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.keyword == "checkpoint"; });
        ASSERT_NE(first, lines.end());
        // Just past the start line, and every checkpoint on a segment joint
        // (a portal inside a segment would clip away the tube ahead of it).
        EXPECT_GT(first->position, 0.0f);
        EXPECT_LE(first->position, 1.0f);
        for (const auto& line : lines) {
            if (line.keyword == "checkpoint") {
                // A whole-number position puts each checkpoint on a segment joint.
                EXPECT_EQ(line.position, std::floor(line.position)) << line.position;
            }
        }
    }
    EXPECT_EQ(spoken, 2);
}

TEST_F(TrackData, TutorialRunsFromTheCountdownToTheEnd)
{
    const std::string text = read_file(data("common/tutorial.txt"));
    EXPECT_TRUE(crlf_only(text));
    std::istringstream in(text);
    std::string line, last;
    // getline keeps the CR of a CRLF line, so the expected first line includes "\r".
    std::getline(in, line);
    EXPECT_EQ(line, "15.0 camera 3\r");
    // Starting from 15, the countdown time of the first line, times must never go back.
    float previous = 15.0f;
    int texts = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        float time = 0.0f;
        std::string command;
        // Each line needs a time and a command word; one that lacks either stops the test.
        ASSERT_TRUE(words >> time >> command) << line;
        EXPECT_TRUE(command == "camera" || command == "play" || command == "text" || command == "end") << line;
        if (command == "text") {
            // Only characters the display's font draws, and short enough to
            // stand on one line of it.
            std::string shown;
            // The rest of the line keeps its leading space and trailing CR, which is why both are
            // in the allowed set and count towards the 48 characters.
            std::getline(words, shown);
            EXPECT_EQ(shown.find_first_not_of(" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-_!?|/\\()%$+#'&,\"\r"),
                      std::string::npos)
                << line;
            EXPECT_LE(shown.size(), 48u) << line;
            ++texts;
        }
        EXPECT_GE(time, previous);
        previous = time;
        last = line;
    }
    // The last line must be exactly "75.0 end" with its CR.
    EXPECT_EQ(last, "75.0 end\r");
    EXPECT_GE(texts, 8) << "the tutorial teaches the controls";
}

}  // namespace
