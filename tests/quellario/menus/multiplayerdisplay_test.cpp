// The network lobby and the network results as a player sees them: the real
// front end over the sample data, drawn by the OpenGL device on Mesa's
// software renderer in a private Xvfb, the host's server on 127.0.0.1 with
// an ephemeral port and a peer on the networking layer that joins it as a
// second machine would. The window's pixels must show the texts where the
// sample layout table puts the screens' anchors.
//
// The screenshots (lobby.png, results.png) are written to
// <build>/mpmenudisplay for a person to look at.

#include "menus/screentexts.h"
#include "quellario/gui/frontendfixture.h"
#include "quellario/net/testpeer.h"

#include "netsprocket/netlayerhooks.h"
#include "netsprocket/netsprocket.h"
#include "quellario/base/defaultshaderparameters.h"
#include "quellario/context/context.h"
#include "quellario/menus/menuframe.h"
#include "quellario/menus/multiplayercollectmenu.h"
#include "quellario/menus/multiplayerraceresultsmenu.h"
#include "quellario/net/gamesession.h"
#include "quellario/net/multiplayerserver.h"
#include "quellario/net/networkmessages.h"
#include "quellario/net/sessiontestsupport.h"
#include "tools/headlessrace/headlesstime.h"
#include "vexlor/model.h"
#include "vexlor/ogldriver/displayfixture.h"
#include "vexlor/ogldriver/ogldevice.h"
#include "vexlor/text.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using interface_layout::AnchorPlace;

// One private X server and SDL's video for the whole program: Mesa stays
// loaded from the first test to the last.
const bool kDisplay = test::DisplayEnvironment::registered();

constexpr int kWidth = 640, kHeight = 480;
constexpr std::size_t kShotBytes = 18u + 3u * std::size_t(kWidth) * kHeight;
// Frames the front end may take to show what a test waits for (50 a second
// of headless time; Mesa takes a while over each).
constexpr int kMaxFrames = 250;
constexpr std::uint32_t kClearDepth = 2;   // the device's depth buffer bit

// The game over the OpenGL device in the test's X server, with recording
// sound and scripted input, and headless time.
class DisplayGame : public test::HeadlessGame {
public:
    DisplayGame(test::FakeInputBackend& backend, std::string data_dir, double step)
        : HeadlessGame(backend, step), _data_dir(std::move(data_dir))
    {
    }

    bool init() override
    {
        ++inits;
        _window = std::make_unique<GameWindow>("Quellarios", kWidth, kHeight);
        auto device = std::make_unique<vlx::OGLRenderDevice>(_window->handle(), _data_dir);
        auto block = device->create_parameter_block();
        block->from_string(std::to_string(kWidth) + " " + std::to_string(kHeight) + " 0 libGL.so.1");
        device->set_parameter_block(*block);
        static DefaultShaderParameters shader_parameters;
        device->set_default_shader_parameters(&shader_parameters);
        device->set_clear_color(0);
        ogl = device.get();
        _render_device = std::move(device);
        _context._render_device = _render_device.get();
        _context._window = _window.get();
        _sound_device = std::make_unique<test::RecordingSoundDevice>();
        _context.set_sound_device(_sound_device.get());
        _music_player = std::make_unique<MusicPlayer>();
        return true;
    }

    vlx::OGLRenderDevice* ogl = nullptr;

private:
    std::string _data_dir;
};

// A 24-bit screenshot (rows from the bottom, b g r) as rows from the top, r g b.
test::WindowShot from_tga(const std::string& tga)
{
    test::WindowShot shot;
    if (tga.size() != kShotBytes)
        return shot;
    shot.width = kWidth;
    shot.height = kHeight;
    shot.rgb.resize(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t from = 18 + (std::size_t(kHeight - 1 - y) * kWidth + std::size_t(x)) * 3;
            const std::size_t to = (std::size_t(y) * kWidth + std::size_t(x)) * 3;
            shot.rgb[to] = std::uint8_t(tga[from + 2]);
            shot.rgb[to + 1] = std::uint8_t(tga[from + 1]);
            shot.rgb[to + 2] = std::uint8_t(tga[from]);
        }
    return shot;
}

// The front end hosting a network game as ACE: the layer on 127.0.0.1 with
// ephemeral ports, the window in the program's Xvfb.
class MultiplayerDisplay : public test::FrontEndFixture {
protected:
    void SetUp() override
    {
        const auto& display_environment = test::DisplayEnvironment::display();
        ASSERT_TRUE(display_environment && display_environment->xvfb.ok());
        ASSERT_TRUE(display_environment->sdl) << SDL_GetError();
        _layer.start(sessiontest::LoopbackLayer::Messages::game,
                     [](netlayer::Options& options) { options.connect_timeout_ms = 2000; });
        if (HasFatalFailure())
            return;

        FrontEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The fixture's game draws nowhere; this one draws in the window.
        game.reset();
        auto display_game = std::make_unique<DisplayGame>(input, dirs.data(), frame_seconds);
        display = display_game.get();
        game = std::move(display_game);
        std::vector<PilotRecord>& pilots = game->context()._pilots;
        pilots.resize(1);
        pilots[0]._name = "ACE";
        game->context()._current_pilot = 0;
        build();
        ASSERT_NE(display->ogl, nullptr);
        point_away();
        ASSERT_TRUE(frames_until([&] { return settled(); }));

        shots = std::string(QUELLARIOS_BIN_DIR) + "/mpmenudisplay";
        fs::create_directories(shots);
    }

    void TearDown() override
    {
        // BACK ends the hosted game and deletes the lobby's server.
        if (interface && lobby().server())
            lobby().on_button(&lobby().back_button());
        peer.reset();
        // As the front end fixture tears down, but SDL's video stays up for
        // the next test (quitting it would unload Mesa).
        interface.reset();
        if (game && game->context()._window)
            game->context()._window->set_gui(nullptr);
        game.reset();
        environment.reset();
        GameFixture::TearDown();
        _layer.stop();
    }

    MultiplayerCollectMenu& lobby()
    {
        return dynamic_cast<MultiplayerCollectMenu&>(*front().find_menu(MultiplayerCollectMenu::id));
    }

    // One frame of the loop drawn in the window, kept in last_shot, then
    // shown; headless time moves on by a frame. The front end draws its
    // backdrop only inside its own loop, behind everything else (it clears
    // depth only): here it goes first, in a scene of its own.
    void frame()
    {
        vlx::Timer::instance().update();
        interface->update(false);
        vlx::OGLRenderDevice& device = *display->ogl;
        if (vlx::Model* backdrop = front().backdrop()) {
            device.clear(kClearDepth);
            device.begin_scene();
            backdrop->render(device);
            device.end_scene();
        }
        interface->render(device, false);
        const std::string path = dirs.home() + "/shot.tga";
        display->ogl->save_screenshot(path);
        last_shot = from_tga(test::read_file(path));
        display->ogl->present();
        advance_headless_time(frame_seconds);
        note_sounds();
    }

    // Frames until done holds after one (true), at most kMaxFrames.
    bool frames_until(const std::function<bool()>& done)
    {
        for (int n = 0; n < kMaxFrames; ++n) {
            frame();
            if (done())
                return true;
        }
        return false;
    }

    // The pointer to the window's bottom-right corner, clear of every text.
    void point_away()
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = kWidth - 2;
        event.motion.y = kHeight - 2;
        interface->handle_event(event);
    }

    // Pumps the peer and polls the server (no frames, no headless time)
    // until done holds; false after five seconds.
    bool settle(const std::function<bool()>& done)
    {
        return nettest::wait_until(done, [&] {
            if (peer)
                peer->pump();
            if (MultiplayerServer::exists())
                MultiplayerServer::instance().poll();
        });
    }

    // ACE hosts the lobby; MAVERICK joins from a peer and says hello. Waits for
    // the lobby at rest with MAVERICK seated and the chat line shown.
    void host_with_guest()
    {
        front().race_setup().mode = RaceSetup::network_host;
        goto_menu(front(), MultiplayerCollectMenu::id);
        ASSERT_TRUE(frames_until([&] { return settled(); }));
        ASSERT_EQ(front().current_menu()->class_id(), MultiplayerCollectMenu::id);
        MultiplayerServer* server = lobby().server();
        ASSERT_NE(server, nullptr);
        const int port = server->bound_port();
        ASSERT_GT(port, 0);

        peer = std::make_unique<nettest::TestPeer>();
        peer->listen();
        peer->join("127.0.0.1", "127.0.0.1", port);
        ASSERT_TRUE(settle([&] { return peer->welcomed && server->session().size() == 2; }))
            << "MAVERICK was not greeted";
        MP_RequestJoin request("MAVERICK");
        request.pilot_skin = "RED";
        request.speeder_skin = "RED";
        peer->send_object(kNSpHostOnly, &request, nullptr);
        ASSERT_TRUE(settle([&] { return !peer->results.empty(); })) << "no answer to MAVERICK's join";
        ASSERT_EQ(peer->results.front(), 1) << "MAVERICK was refused";

        MP_TextMessage hello;
        hello.text = "MAVERICK: HELLO ACE";
        peer->send_object(kNSpHostOnly, &hello, nullptr);
        ASSERT_TRUE(settle([&] {
            const std::vector<std::string> lines = items(lobby().chat_list());
            return !lines.empty() && lines.back() == hello.text;
        })) << "the host did not take MAVERICK's chat line";
    }

    // The width the front end's font gives a text at a size.
    float width(const std::string& text, float size)
    {
        vlx::Text measure(front().font());
        measure.absolute_size = false;
        measure.size_x = measure.size_y = size;
        measure.set_text(text);
        return measure.extent().width;
    }

    static std::vector<std::string> items(const GUIListBox& list)
    {
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < list.item_count(); ++i)
            out.push_back(list.item(i));
        return out;
    }

    static const AnchorPlace& place(const char* screen, const char* anchor)
    {
        const AnchorPlace* found = interface_layout::find(screen, anchor);
        EXPECT_NE(found, nullptr) << screen << " " << anchor;
        static const AnchorPlace nowhere{"", "", 0.0f, 0.0f, "", 0.0f};
        return found ? *found : nowhere;
    }

    void keep(const char* name)
    {
        EXPECT_TRUE(test::save_png(last_shot, shots + "/" + name)) << name;
    }

    DisplayGame* display = nullptr;
    std::unique_ptr<nettest::TestPeer> peer;
    test::WindowShot last_shot;
    std::string shots;

private:
    sessiontest::LoopbackLayer _layer;
};

// A text expected at a place, or nothing (an empty text). The text must
// end where its width says: the strip of clear_after beyond its far end
// (right of a left-aligned text, left of a right-aligned one), past a small
// gap, holds no text; 0 where a roll box's arrows follow at once.
struct Expected {
    std::string what;
    walk::TextPlace place;
    std::string text;   // empty: nothing may show there
    float absent_width = 0.3f;
    float clear_after = 0.04f;
};

// Whether the shot shows every expectation; why names the first miss.
bool shows_all(const test::WindowShot& shot, const std::vector<Expected>& expected,
               const std::function<float(const std::string&, float)>& width, std::string* why)
{
    if (shot.empty()) {
        *why = "no screenshot";
        return false;
    }
    constexpr float gap = 0.012f;   // the glyphs' blended edges
    for (const Expected& e : expected) {
        std::string miss;
        bool ok = false;
        if (e.text.empty()) {
            ok = walk::shows_no_text(shot, e.place, e.absent_width, &miss);
        } else {
            const float w = width(e.text, e.place.size);
            ok = walk::shows_text(shot, e.place, {w}, &miss);
            if (ok && e.clear_after > 0.0f) {
                walk::TextPlace beyond = e.place;
                beyond.x = e.place.right_aligned ? e.place.x - w - gap - e.clear_after : e.place.x + w + gap;
                beyond.right_aligned = false;
                beyond.margin = 0.0f;
                ok = walk::shows_no_text(shot, beyond, e.clear_after, &miss);
            }
        }
        if (!ok) {
            *why = e.what + (e.text.empty() ? "" : " \"" + e.text + "\"") + ": " + miss;
            return false;
        }
    }
    return true;
}

// The lobby with the host and one joined player: the eight slot rows down
// the column the layout table gives (the host's own pilot, the joined one,
// "OPEN" in the six free rows) and the chat rows standing above MSG, the
// newest at the bottom: MAVERICK's greeting, the host's notice of the join
// before it, the four rows above them blank.
TEST_F(MultiplayerDisplay, LobbyShowsTheSlotsAndTheChatWhereTheLayoutPutsThem)
{
    ASSERT_NO_FATAL_FAILURE(host_with_guest());

    std::vector<Expected> expected;
    const char* const slot_texts[] = {"ACE", "MAVERICK", "OPEN", "OPEN", "OPEN", "OPEN", "OPEN", "OPEN"};
    for (int k = 0; k < 8; ++k) {
        const std::string anchor = "SLOT" + std::to_string(k + 1);
        const AnchorPlace& slot = place("WF", anchor.c_str());
        // a roll box hanging below its anchor, its item at the left
        // (the joined player's row has its arrows right after the name)
        expected.push_back({anchor, walk::list_row(slot.x, slot.y, slot.text_size, 0), slot_texts[k], 0.3f,
                            k == 1 ? 0.0f : 0.04f});
    }
    const AnchorPlace& msg = place("WF", "MSG");
    const float chat_top = msg.y - float(msg.rows) * msg.text_size;   // the list stands above its anchor
    const char* const chat_texts[] = {"", "", "", "", "-SERVER: MAVERICK JOINED THE GAME", "MAVERICK: HELLO ACE"};
    for (int row = 0; row < msg.rows; ++row)
        expected.push_back({"chat row " + std::to_string(row),
                            walk::list_row(msg.x, chat_top, msg.text_size, row), chat_texts[row], 0.6f});

    std::string why;
    const auto measure = [this](const std::string& text, float size) { return width(text, size); };
    const bool shown = frames_until([&] { return shows_all(last_shot, expected, measure, &why); });
    keep("lobby.png");
    EXPECT_TRUE(shown) << why;
    EXPECT_EQ(items(lobby().slot_box(1)).back(), "MAVERICK");
}

// The network results after a race of the host and MAVERICK: ACE finished and
// ranks first with his three figures, MAVERICK did not finish (blank times,
// "DID NOT FINISH"), and the third row of every column stays empty. The
// names hang from ROSTER; the figures end at STATS.x - 0.87, STATS.x - 0.46
// and STATS.x.
TEST_F(MultiplayerDisplay, ResultsShowTwoRowsInTheFourColumns)
{
    ASSERT_NO_FATAL_FAILURE(host_with_guest());
    GameSession& session = lobby().server()->session();
    ASSERT_EQ(session.size(), 2);
    SessionPlayer* ace = session.find_racer(-1, 0);
    ASSERT_NE(ace, nullptr);
    ace->race_time = 83.45f;
    ace->best_lap = 27.31f;
    ace->top_speed = 8000.0f;
    SessionPlayer& guest = session.player(ace == &session.player(0) ? 1 : 0);
    guest.race_time = -1.0f;

    goto_menu(front(), MultiplayerRaceResultsMenu::id);
    ASSERT_TRUE(frames_until([&] { return settled(); }));
    ASSERT_EQ(front().current_menu()->class_id(), MultiplayerRaceResultsMenu::id);

    const Context& context = game->context();
    const AnchorPlace& roster = place("MR", "ROSTER");
    const AnchorPlace& stats = place("MR", "STATS");
    const float size = roster.text_size;
    struct Column {
        const char* name;
        float x;
        bool right;
        std::string texts[3];
    };
    const Column columns[] = {
        {"names", roster.x, false, {"ACE", "MAVERICK", ""}},
        {"race times", stats.x + interface_layout::results_track_time_dx, true,
         {context.format_time(83.45f, ':', true), "", ""}},
        {"best laps", stats.x + interface_layout::results_lap_time_dx, true,
         {context.format_time(27.31f, ':', true), "", ""}},
        {"top speeds", stats.x, true, {context.format_speed(8000.0f, true), "DID NOT FINISH", ""}},
    };
    std::vector<Expected> expected;
    for (const Column& column : columns) {
        const float top = column.right ? stats.y : roster.y;
        for (int row = 0; row < 3; ++row)
            expected.push_back({std::string(column.name) + " row " + std::to_string(row),
                                walk::list_row(column.x, top, size, row, column.right), column.texts[row], 0.25f});
    }

    std::string why;
    const auto measure = [this](const std::string& text, float size) { return width(text, size); };
    const bool shown = frames_until([&] { return shows_all(last_shot, expected, measure, &why); });
    keep("results.png");
    EXPECT_TRUE(shown) << why;
}

}  // namespace
