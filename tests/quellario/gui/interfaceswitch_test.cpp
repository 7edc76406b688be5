// Screen switching on the stepped clock: the order of the screens' calls,
// the fades and their times, the swap after the leaving animation, input
// off from the request, own ids, going back and the animation chain.

#include "frontendfixture.h"

#include "quellario/menus/mainmenu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using test::FrontEndTest;
using test::high_word;
using test::low_word;
using test::ProbeMenu;

// Each id packs a high and a low 32-bit word; go() below splits it back into the two halves that
// goto_menu takes.
constexpr MenuId a_id = 0x0000000A0000000Aull;
constexpr MenuId b_id = 0x0000000B0000000Bull;
constexpr MenuId c_id = 0x0000000C0000000Cull;

// The screens' own colours and the transition's fade colour.
constexpr std::array<GUIColour, 3> screen_colours{{
    {0.0f, 0.702f, 0.612f, 1.0f},
    {0.9f, 0.9f, 0.9f, 1.0f},
    {0.0f, 1.0f, 0.92f, 1.0f},
}};

// Probe screens A and B with animations the model lacks (they play out at
// once), and C with the model's "QT" (half a second each way). A is shown.
class SwitchTest : public test::FrontEndTest {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        if (HasFatalFailure())
            return;
        // The fixture's start-up transition must finish first, or the switch to A would land in
        // the middle of it.
        ASSERT_TRUE(step_until_idle());
        // All three probes append to the one shared log, so the order of calls across screens can
        // be checked.
        a = new ProbeMenu(front(), a_id, "A", log, "P1");
        b = new ProbeMenu(front(), b_id, "B", log, "P2");
        c = new ProbeMenu(front(), c_id, "C", log, "QT");
        front().add_menu(a);
        front().add_menu(b);
        front().add_menu(c);
        go(a_id);
        ASSERT_TRUE(step_until_idle());
        // Cleared so each test sees only the calls and sounds of its own switches, not the switch
        // to A.
        log.clear();
        menu_sounds.clear();
    }

    void go(MenuId id) { front().goto_menu(low_word(id), high_word(id)); }
    static double now() { return vlx::Timer::instance().now(); }

    bool colours_are(const GUIColour& colour)
    {
        // Only the first three colour slots are compared; these are the ones screen_colours
        // describes.
        for (int i = 0; i < 3; ++i)
            if (front().gui().colours[std::size_t(i)] != colour)
                return false;
        return true;
    }

    std::vector<std::string> log;
    ProbeMenu* a = nullptr;   // owned by the front end
    ProbeMenu* b = nullptr;
    ProbeMenu* c = nullptr;
};

TEST_F(SwitchTest, ASwitchFadesOutSwapsAfterTheAnimationAndFadesIn)
{
    go(b_id);
    EXPECT_FALSE(front().gui().input_enabled()) << "off from the request";
    EXPECT_EQ(front().transition_state(), 6);
    EXPECT_TRUE(log.empty()) << "nothing runs before the next frame";
    // The return id is set when the switch is requested, to the screen shown at that moment.
    EXPECT_EQ(b->return_id(), a_id);

    // Each state's first frame, by the time of the update that entered it.
    std::map<int, double> entered;
    const double requested = now();
    int state = 6;
    bool zero_at_swap = false;
    // The 200-frame cap makes a stuck transition fail the test instead of hanging it; state 8 is
    // where input comes back on.
    for (int n = 0; n < 200 && state != 8; ++n) {
        // Taken before frame(), so entered[] holds the clock time of the update that entered each
        // state.
        const double at = now() - requested;
        frame();
        if (front().transition_state() != state) {
            state = front().transition_state();
            entered.emplace(state, at);
            // Sampled on the one frame where the swap state is entered, so all four channels,
            // alpha included, must already be zero.
            if (state == 5)
                zero_at_swap = colours_are({0.0f, 0.0f, 0.0f, 0.0f});
        }
        if (n == 0) {
            EXPECT_EQ(log, (std::vector<std::string>{"A.leave", "B.enter"}));
            EXPECT_TRUE(a->shown());
            EXPECT_FALSE(b->shown());
        }
        if (state != 8) {
            ASSERT_FALSE(front().gui().input_enabled()) << "state " << state << " at " << at;
        }
    }
    ASSERT_EQ(state, 8);
    ASSERT_EQ(entered.size(), 6u) << "2, 5, 4, 1, 7, 8";

    // One frame of tolerance plus a hair for float error, since each state change can only be seen
    // at a frame boundary.
    const double f = frame_seconds + 1e-6;
    EXPECT_NEAR(entered[2], 0.0, f);
    EXPECT_NEAR(entered[5] - entered[2], 0.5, f) << "the fade-out";
    EXPECT_NEAR(entered[4] - entered[5], 0.0, f) << "the animations had played out: the swap follows";
    EXPECT_NEAR(entered[1] - entered[4], 0.25 + 0.175, f) << "a pause, then the fade-in";
    EXPECT_NEAR(entered[7] - entered[1], 0.175, f) << "the blend to the screen colours";
    // The steps add up to 0.5 + 0.425 + 0.175 = 1.1 s, so the last state can come no earlier.
    EXPECT_GE(entered[8], 1.1);
    EXPECT_TRUE(zero_at_swap) << "alpha included";
    EXPECT_TRUE(front().gui().input_enabled());

    EXPECT_EQ(log, (std::vector<std::string>{"A.leave", "B.enter", "A.on_hide"}));
    EXPECT_FALSE(a->shown());
    EXPECT_TRUE(b->shown());
    EXPECT_EQ(front().current_menu(), b);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(front().gui().colours[i], screen_colours[i]) << i;
    EXPECT_EQ(menu_sounds, (std::vector<std::string>{"menu_out.wav", "menu_in.wav"}));
}

// The fades in between, at their halves.
TEST_F(SwitchTest, TheFadesGoThroughWhite)
{
    // Scaling multiplies every channel, alpha too: 0.702 × 0.5 = 0.351 and 0.612 × 0.5 = 0.306.
    front().scale_gui(0.5f);
    EXPECT_EQ(front().gui().colours[0], (GUIColour{0.0f, 0.351f, 0.306f, 0.5f}));
    front().fade_gui(0.25f);
    EXPECT_EQ(front().gui().colours[1], (GUIColour{0.75f, 0.75f, 0.75f, 0.75f}));
    // The blend runs from white at 0 to the screen's own colour at 1.
    front().blend_gui(0.0f);
    EXPECT_EQ(front().gui().colours[2], (GUIColour{1.0f, 1.0f, 1.0f, 1.0f}));
    front().blend_gui(1.0f);
    EXPECT_EQ(front().gui().colours[2], screen_colours[2]);
}

TEST_F(SwitchTest, ASwitchToTheShownScreenRunsItAgain)
{
    // Even a switch to the screen already shown goes through the whole leave, enter and hide
    // sequence.
    go(a_id);
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(log, (std::vector<std::string>{"A.leave", "A.enter", "A.on_hide"}));
    EXPECT_EQ(a->return_id(), a_id);
    EXPECT_TRUE(a->shown()) << "hidden, then shown once";
}

TEST_F(SwitchTest, GoingBackKeepsTheReturnIdAndUnknownIdsChangeNothing)
{
    // A was reached from the main menu during SetUp, so its return id points there.
    EXPECT_EQ(a->return_id(), MainMenu::id);
    go(b_id);
    ASSERT_TRUE(step_until_idle());
    log.clear();
    front().go_back();
    EXPECT_FALSE(front().gui().input_enabled());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(log, (std::vector<std::string>{"B.leave", "A.enter", "B.on_hide"}));
    EXPECT_EQ(front().current_menu(), a);
    EXPECT_EQ(a->return_id(), MainMenu::id) << "a screen reached by going back keeps its return id";

    // Ids no screen has: nothing happens, input stays on.
    log.clear();
    // An id that no screen has, so going back must be ignored just like the unknown goto below.
    a->set_return_id(0x1234);
    front().go_back();
    front().goto_menu(0xDEAD, 0xBEEF);
    EXPECT_EQ(front().transition_state(), 8);
    EXPECT_TRUE(front().gui().input_enabled());
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(front().current_id(), a_id);
}

TEST_F(FrontEndTest, GoingBackFromTheFirstScreenAsksForIdZeroAndChangesNothing)
{
    ASSERT_TRUE(step_until_idle());
    // The first screen has nothing to go back to, so its return id is zero.
    EXPECT_EQ(front().current_menu()->return_id(), 0u);
    front().go_back();
    EXPECT_EQ(front().transition_state(), 8);
    EXPECT_EQ(front().current_id(), MainMenu::id);
    EXPECT_TRUE(front().gui().input_enabled());
}

// However long the leaving screen's animation takes, the swap waits for it
// with every colour at zero.
TEST_F(SwitchTest, TheSwapWaitsForTheLeavingAnimation)
{
    go(c_id);
    ASSERT_TRUE(step_until_idle());
    log.clear();
    menu_sounds.clear();
    // C is the shown screen, so its "QT" animation is the one that plays on leaving.
    InterfaceAnimation& leaving = *front().animations().at("QT");

    go(b_id);
    frame();
    ASSERT_EQ(front().running_animation(), &leaving);
    ASSERT_TRUE(leaving.is_running()) << "its second half";
    // Pausing partway through the second half stalls the swap for as long as the pause lasts.
    leaving.pause();
    const double paused = vlx::Timer::instance().now();
    // These 100 frames make the two-second pause the final check expects, and the state must hold
    // at 5 with every colour zero the whole time.
    for (int n = 0; n < 100; ++n) {
        frame();
        if (front().transition_state() == 5) {
            ASSERT_TRUE(colours_are({0.0f, 0.0f, 0.0f, 0.0f})) << n;
        }
    }
    EXPECT_EQ(front().transition_state(), 5);
    EXPECT_TRUE(c->shown());
    EXPECT_FALSE(b->shown());

    leaving.resume();
    double swapped = 0.0;
    // The zero value of swapped marks that no swap has happened yet, and the loop ends on the
    // first frame that leaves state 5.
    for (int n = 0; n < 100 && swapped == 0.0; ++n) {
        const double at = vlx::Timer::instance().now();
        frame();
        if (front().transition_state() != 5)
            swapped = at;
    }
    EXPECT_NEAR(swapped - paused, 2.0 + 0.5, 3 * frame_seconds) << "paused 2 s, then the rest of its half";
    EXPECT_TRUE(b->shown());
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(menu_sounds, (std::vector<std::string>{"menu_out.wav", "menu_in.wav"}));
}

TEST_F(SwitchTest, TheLastAnimationAskedForIsTheNextOne)
{
    // Both requests come before any frame runs, so the second replaces the first as the pending
    // animation.
    front().play_animation("X1");
    front().play_animation("X2");
    ASSERT_NE(front().pending_animation(), nullptr);
    EXPECT_EQ(front().pending_animation()->name(), "X2");
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(front().running_animation()->name(), "X2");
}

}  // namespace
