/*
 * Tests rotation_from_to, base_name and list_directory. The rotation tests compare one matrix with
 * an exact quarter turn, then check that each matrix carries `from` onto `to`, including parallel
 * and opposite pairs. The directory test builds a small data tree and initialises the platform
 * layer before listing it, then shuts the layer down.
 */
#include "quellario/base/gameutilities.h"

#include "platform/nxqutils.h"
#include "quellario/base/startupsettings.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// M·v for the rotation part of m (column vectors).
vlx::Vector3 times_column(const vlx::Matrix4& m, const vlx::Vector3& v)
{
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
            m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z};
}

TEST(RotationFromTo, QuarterTurnAboutZ)
{
    vlx::Matrix4 m = rotation_from_to({1, 0, 0}, {0, 1, 0});
    // With times_column, (1,0,0) goes to (m[0], m[4], m[8]) = (0, 1, 0), the `to` vector.
    const float expected[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;
}

TEST(RotationFromTo, TurnsFromOntoToIncludingParallelAndOpposite)
{
    const float s = std::sqrt(0.5f);
    // The third pair is parallel, and the last three are opposite, where the two vectors alone fix
    // no turn axis.
    const std::vector<std::pair<vlx::Vector3, vlx::Vector3>> cases = {
        {{1, 0, 0}, {0, 0, 1}}, {{s, s, 0}, {0, s, s}}, {{0, 1, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-1, 0, 0}}, {{s, 0, s}, {-s, 0, -s}},
    };
    for (const auto& [from, to] : cases) {
        vlx::Matrix4 m = rotation_from_to(from, to);
        vlx::Vector3 turned = times_column(m, from);
        EXPECT_NEAR(turned.x, to.x, 1e-5f);
        EXPECT_NEAR(turned.y, to.y, 1e-5f);
        EXPECT_NEAR(turned.z, to.z, 1e-5f);
        for (float value : m.m)
            EXPECT_TRUE(std::isfinite(value));
        // The last element is expected to be 0, as in the quarter-turn table above.
        EXPECT_EQ(m.m[15], 0.0f);
    }
}

TEST(BaseName, TakesTheNameBetweenTheLastSeparatorAndItsLastDot)
{
    // "fast.body.vexlor" keeps "fast.body" because only the last dot counts. A dot before the last
    // separator is ignored, and a trailing separator gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"Speeders\\Bodies\\fast.body.vexlor", "fast.body"}, {"a/b/c.tga", "c"}, {"plain", "plain"},
        {"dir.d/file", "file"}, {"", ""}, {"trailing/", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(base_name(path), name) << path;
}

TEST(ListDirectory, ListsFilesAlwaysAndDirectoriesOnRequest)
{
    test::GameDirs dirs;
    test::make_dirs(dirs.data() + "/speeders/bodies/Fast");
    test::make_dirs(dirs.data() + "/speeders/bodies/.hidden");
    test::write_file(dirs.data() + "/speeders/bodies/one.vexlor", "");
    test::write_file(dirs.data() + "/speeders/bodies/.two.vexlor", "");
    test::write_file(dirs.data() + "/speeders/bodies/skin.tga", "");
    // The tree is written before nxq_init. The queries below use backslashes and capitalised
    // folder names against the lowercase folders on disk.
    ASSERT_TRUE(nxq_init("quellarios", "quellarios_zare", nullptr, "QUELLARIOSDEMO_DATA", data_dir_probe));

    std::list<std::string> streams = list_directory("Speeders\\Bodies\\*.vexlor", false);
    // The list's order is not relied on, so it is sorted before comparing. A dot-named file is
    // expected in the list, while the dot-named directory is expected to be left out.
    std::vector<std::string> sorted(streams.begin(), streams.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{".two.vexlor", "one.vexlor"}));

    std::list<std::string> all = list_directory("Speeders\\Bodies\\*", true);
    EXPECT_NE(std::find(all.begin(), all.end(), "Fast"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), ".hidden"), all.end());
    EXPECT_EQ(std::find(all.begin(), all.end(), "."), all.end());
    EXPECT_EQ(list_directory("Speeders\\Bodies\\*.dds", false).size(), 0u);
    nxq_shutdown();
}

}  // namespace
