#pragma once
// The sandbox of the tests that run whole races through Game::play_race on
// the headless game: a temporary home with the sample data a race and its
// front end read, headless time, a rendering environment and the fake input
// backend the game reads; and the scripted rider they share.

#include "headlessgame.h"
#include "quellario/race/race.h"
#include "quellario/speeder/speedercontroller.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/gamefixture.h"
#include "vexlor/renderingenvironment.h"

#include <cstdint>
#include <memory>

namespace test {

// The scripted rider of these races, called once a frame with the running
// race (or null): thrust in every other pair of frames and the attach button
// held, let go for a frame now and then while thrown off (from PRO on a held
// button does not re-attach), so the player rides in every class.
inline void ride(HeadlessGame& game, const Race* race)
{
    const bool thrown_off = race && !race->_controllers.front()->_attached;
    const bool attach = !(thrown_off && game.device().presents % 10 == 0);
    const bool thrust = (game.device().presents / 2) % 2 == 0;
    game.input.mouse_mask = std::uint8_t((thrust ? 1 : 0) | (attach ? 2 : 0));
}

class HeadlessRaceFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        provide_sample_data(dirs.data(),
                            {"common", "speeders", "skins", "pilot", "fx", "tracks", "fonts", "hud", "interface",
                             "textures", "render_methods.txt"},
                            false);
        make_dirs(user("Common"));
        make_dirs(user("Savegames"));
        use_headless_time();
        environment = std::make_unique<vlx::RenderingEnvironment>();
    }

    void TearDown() override
    {
        environment.reset();
        GameFixture::TearDown();
    }

    std::unique_ptr<vlx::RenderingEnvironment> environment;
    FakeInputBackend input;
};

}  // namespace test
