/*
 * Tests the HUD's per-frame instrument steps: the power-up intro, the heat alarm, the bars and
 * warnings, the track pointer, the gear and rev dials, the rotators and the box markers. Each test
 * builds a HUD with two racers and treats the first as the player. It sets the engine time with
 * at(), calls one update step directly, and checks the HUD's fields and its icons' colours and
 * transforms. Packed colours hold red in the low byte and alpha in the top byte. Float colours are
 * compared with vlx::hsv_to_rgb results within 1e-5.
 */
#include "hudfixture.h"

#include "vexlor/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Alpha is the top byte and the colour is the low three bytes, the same split packed uses.
std::uint32_t alpha_of(std::uint32_t colour) { return colour >> 24; }
std::uint32_t rgb_of(std::uint32_t colour) { return colour & 0x00ffffffu; }

// Red goes in the low byte and alpha in the top: packed(250, 192, 91, 255) is 0xFF5BC0FA.
std::uint32_t packed(int red, int green, int blue, int alpha)
{
    return std::uint32_t(red) | std::uint32_t(green) << 8 | std::uint32_t(blue) << 16 | std::uint32_t(alpha) << 24;
}

struct RGBA {
    float r, g, b, a;
};

RGBA hsv(float hue, float saturation, float value, float alpha)
{
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    // hsv_to_rgb fills the three floats, and the alpha is passed through unchanged.
    vlx::hsv_to_rgb(hue, saturation, value, rgb);
    return RGBA{rgb[0], rgb[1], rgb[2], alpha};
}

void expect_colour(const float* actual, const RGBA& expected, const std::string& what)
{
    EXPECT_NEAR(actual[0], expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual[1], expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual[2], expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual[3], expected.a, 1e-5f) << what;
}

// The four corner colours, which are what is drawn, equal expected.
void expect_drawn_colour(const vlx::Text& text, const RGBA& expected, const std::string& what)
{
    for (int corner = 0; corner < 4; ++corner)
        expect_colour(text.corner_colours[corner], expected, what + " corner " + std::to_string(corner));
}

// The text's colour and its four corners all equal expected.
void expect_text_colour(const vlx::Text& text, const RGBA& expected, const std::string& what)
{
    expect_colour(text.colour, expected, what + " colour");
    expect_drawn_colour(text, expected, what);
}

// Uses a tolerance because these matrices come from trigonometry and division.
void expect_matrix_near(const vlx::Matrix4& actual, const vlx::Matrix4& expected, const std::string& what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << what << " element " << i;
}

// Any NaN or infinity among the 16 elements makes the result false.
bool all_finite(const vlx::Matrix4& m)
{
    for (float value : m.m)
        if (!std::isfinite(value))
            return false;
    return true;
}

// Rows 0 to 2 are replaced. Row 3 keeps the identity's zero translation and its 1.
vlx::Matrix4 rows(const vlx::Vector3& x, const vlx::Vector3& y, const vlx::Vector3& z)
{
    vlx::Matrix4 m = vlx::Matrix4::identity();
    m.set_row(0, x);
    m.set_row(1, y);
    m.set_row(2, z);
    return m;
}

// A box standing upright at position: its z axis is the world's y axis, so
// the marker is unturned on the screen of a level camera.
vlx::Matrix4 box_at(float x, float y, float z, const vlx::Vector3& axis = vlx::Vector3{0.0f, 1.0f, 0.0f})
{
    // Only row 2 and the translation are set, so rows 0 and 1 keep the identity's x and y axes.
    vlx::Matrix4 box = vlx::Matrix4::identity();
    box.set_row(2, axis);
    box.set_translation(vlx::Vector3{x, y, z});
    return box;
}

class HUDInstrumentsTest : public test::HUDFixture {
protected:
    void build()
    {
        // The first racer added is the one that player() and model() return.
        add_racer("ACE");
        add_racer("BOB");
        hud = make_hud();
    }

    test::TestController& player() { return racers.front()->controller; }
    test::FakeModel& model() { return racers.front()->model; }
    const HUDIcon& icon(int index) const { return hud->_icons[std::size_t(index)]; }
    // Returns the colour of instance 0 of the given icon.
    std::uint32_t colour(int index) const { return icon(index).colour(0); }

    // Runs the step functions at the given engine time, as the update does.
    void intro_at(double seconds)
    {
        // at() sets the engine time before the step reads it.
        at(seconds);
        hud->update_intro();
    }

    // The marker list of one source, collected from the fixture's camera.
    HUD::MarkerList collect(const std::vector<vlx::Matrix4>& boxes)
    {
        // Each call uses a fresh list. The length check ties every transform to exactly one fade.
        HUD::MarkerList list;
        hud->collect_markers(boxes, list);
        EXPECT_EQ(list.transforms.size(), list.fades.size());
        return list;
    }

    std::unique_ptr<HUD> hud;
};

// Times are seconds after _intro_start = 10. At 0.05 s the height element (2, 1) is under a tenth
// of its final value, 2 × 0.0020833334 = 0.004166667. At 0.3 s the width (0, 0) lies between
// 0.0028125 and 0.00328125, around its final 2 × 0.0015625 = 0.003125.
TEST_F(HUDInstrumentsTest, PowerUpScalesTheClusterAndColoursItOverHalfASecond)
{
    build();
    hud->_intro_start = 10.0;
    const std::uint32_t white = rgb_of(vlx::hsv_to_color(200, 0, 100));
    const std::uint32_t tinted = rgb_of(vlx::hsv_to_color(200, 87, 100));

    // Before the start nothing moves: the matrix is zero, the icons keep
    // their construction colours.
    intro_at(9.99);
    for (float value : hud->_intro_matrix.m)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(hud->_colour, 0u);
    EXPECT_EQ(colour(HUD::center_icon), 0u);

    // Phase 1: a thin white line.
    intro_at(10.05);
    EXPECT_EQ(rgb_of(hud->_colour), white);
    EXPECT_LT(hud->_intro_matrix(2, 1), 0.2f * 0.0020833334f);
    EXPECT_FLOAT_EQ(hud->_intro_matrix(1, 2), 0.00066666666f);
    EXPECT_FLOAT_EQ(hud->_intro_matrix(3, 2), 0.6666667f);
    EXPECT_EQ(hud->_intro_matrix(3, 3), 1.0f);
    EXPECT_EQ(hud->_intro_matrix(0, 1), 0.0f);

    // Phase 3: the hue comes in, the width wobbles round its final value.
    intro_at(10.3);
    EXPECT_EQ(rgb_of(hud->_colour), tinted);
    EXPECT_EQ(alpha_of(hud->_colour), 255u);
    EXPECT_GE(hud->_intro_matrix(0, 0), 1.8f * 0.0015625f);
    EXPECT_LE(hud->_intro_matrix(0, 0), 2.1f * 0.0015625f);
    // The radar, award and warning are still dark; the standings too.
    EXPECT_EQ(hud->_radar._marker_colour[3], 0.0f);
    EXPECT_EQ(hud->_own_standing_colour[3], 0.0f);

    // Phase 4 fades them in with the curve parameter times the opacity.
    intro_at(10.4375);
    // At 0.4375 s the radar marker alpha is 0.5, and the wrong-way text has full saturation with
    // value and alpha both 0.5.
    EXPECT_NEAR(hud->_radar._marker_colour[3], 0.5f, 1e-5f);
    expect_text_colour(hud->_wrong_way_text, hsv(200.0f, 1.0f, 0.5f, 0.5f), "wrong way at 0.4375");

    // From 0.5 s the matrix is final and exact, the saturation full.
    for (double t : {10.5, 10.75, 20.0}) {
        intro_at(t);
        EXPECT_EQ(hud->_intro_matrix(0, 0), 0.003125f) << t;
        EXPECT_EQ(hud->_intro_matrix(2, 1), 0.004166667f) << t;
        EXPECT_EQ(hud->_colour, vlx::hsv_to_color(200, 100, 100)) << t;
    }

    // The drake follows the HUD colour for a second, then stands opaque.
    intro_at(10.9);
    EXPECT_EQ(colour(HUD::drake_icon), hud->_colour);
    intro_at(11.0);
    EXPECT_EQ(colour(HUD::drake_icon), vlx::hsv_to_color(200, 100, 100));
    // By 1 s the radar colours, the standings and the award text are at full value and alpha, each
    // with its own hue and saturation. The booster and accelerator icons use hues 245 and 326 at
    // saturation 87.
    expect_colour(hud->_radar._marker_colour, hsv(200.0f, 1.0f, 1.0f, 1.0f), "radar marker at 1 s");
    expect_colour(hud->_radar._opponent_colour, hsv(468.0f, 1.0f, 1.0f, 1.0f), "radar opponents at 1 s");
    expect_colour(hud->_radar._own_colour, hsv(200.0f, 0.1f, 1.0f, 1.0f), "radar own blip at 1 s");
    expect_colour(hud->_other_standing_colour, hsv(468.0f, 1.0f, 1.0f, 1.0f), "other standings at 1 s");
    expect_text_colour(hud->_award_text, hsv(200.0f, 1.0f, 1.0f, 1.0f), "award at 1 s");
    EXPECT_EQ(colour(HUD::booster_icon), vlx::hsv_to_color(245, 87, 100));
    EXPECT_EQ(colour(HUD::acc_icon), vlx::hsv_to_color(326, 87, 100));
}

// The position text is transparent at 1.99 s after the start, grey at 2.05 s, part tinted at 2.3 s
// and at the full hue by 2.5 s. The speed text has been at full hue since 1 s, and the message
// text is still transparent at 2.5 s.
TEST_F(HUDInstrumentsTest, TextsAppearInTurnFromGreyToTheHue)
{
    build();
    hud->_intro_start = 10.0;
    const RGBA transparent{0.0f, 0.0f, 0.0f, 0.0f};

    // The position number appears at 2.0 s.
    intro_at(11.99);
    expect_drawn_colour(hud->_position_text, transparent, "position before 2.0");
    expect_text_colour(hud->_speed_text, hsv(200.0f, 1.0f, 1.0f, 1.0f), "speed, revealed at 1.0");

    intro_at(12.05);   // u = 0.1: half way from black to white
    // A grey has equal red, green and blue, here about 0.5, with full alpha.
    const float* grey = hud->_position_text.colour;
    EXPECT_NEAR(grey[0], 0.5f, 1e-4f);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    EXPECT_EQ(grey[3], 1.0f);

    intro_at(12.3);   // u = 0.6: part way from white to the hue
    expect_text_colour(hud->_position_text, hsv(200.0f, 0.4f * 0.9666667f, 1.0f, 1.0f), "position at 2.3");

    intro_at(12.5);
    expect_text_colour(hud->_position_text, hsv(200.0f, 1.0f, 1.0f, 1.0f), "position at 2.5");
    expect_text_colour(hud->_mach_text, hsv(200.0f, 1.0f, 1.0f, 1.0f), "Mach number at 2.5");
    expect_drawn_colour(hud->_message_text, transparent, "messages at 2.5");

    // Every text is shown after 5.5 s; the diagnostics at a quarter.
    intro_at(15.5);
    // Every text below debug_index reaches the full hue, while each debug text reaches value and
    // alpha 0.25.
    for (int i = 0; i < HUD::debug_index; ++i)
        expect_text_colour(hud->_texts[std::size_t(i)], hsv(200.0f, 1.0f, 1.0f, 1.0f), "text " + std::to_string(i));
    for (int i = 0; i < HUD::debug_text_count; ++i)
        expect_text_colour(hud->_debug_texts[i], hsv(200.0f, 1.0f, 0.25f, 0.25f), "debug text " + std::to_string(i));
}

TEST_F(HUDInstrumentsTest, OpacityDimsTheIconsButNotTheRadarAfterTheFade)
{
    context->_options._hud_opacity = 0.5f;
    build();
    hud->_intro_start = 0.0;

    // Before 1 s the fade is the opacity times the curve's fade value.
    intro_at(0.45);   // phase 4, c = 0.6
    // The opacity 0.5 times c = 0.6 gives the marker an alpha of 0.3. The own standing's alpha is
    // half of that, 0.15.
    EXPECT_NEAR(hud->_radar._marker_colour[3], 0.3f, 1e-5f);
    EXPECT_NEAR(hud->_own_standing_colour[3], 0.15f, 1e-5f);

    intro_at(5.0);

    // At 5 s, half of 255 shows as alpha 127 on the HUD colour. The centre and gear icons take
    // that colour as it is, and the accelerator icon drops to value 50 with alpha 127. The booster
    // icon ignores the opacity, and the debug text halves from 0.25 to 0.125.
    EXPECT_EQ(alpha_of(hud->_colour), 127u);
    EXPECT_EQ(colour(HUD::center_icon), hud->_colour);
    EXPECT_EQ(colour(HUD::gear_icon), hud->_colour);
    EXPECT_EQ(alpha_of(colour(HUD::grid_icon)), 32u);
    EXPECT_EQ(rgb_of(colour(HUD::grid_icon)), rgb_of(vlx::hsv_to_color(200, 100, 12)));
    EXPECT_EQ(colour(HUD::acc_icon), (vlx::hsv_to_color(326, 87, 50) & 0x00ffffffu) | 127u << 24);
    EXPECT_EQ(colour(HUD::booster_icon), vlx::hsv_to_color(245, 87, 100));

    // Full strength from 1 s, whatever the opacity; the standings follow it.
    expect_colour(hud->_radar._marker_colour, hsv(200.0f, 1.0f, 1.0f, 1.0f), "radar marker");
    expect_colour(hud->_own_standing_colour, hsv(200.0f, 0.1f, 0.5f, 0.5f), "own standing");
    expect_colour(hud->_other_standing_colour, hsv(468.0f, 1.0f, 0.5f, 0.5f), "other standing");
    expect_text_colour(hud->_debug_texts[0], hsv(200.0f, 1.0f, 0.125f, 0.125f), "debug text");
}

// With max heat 100 the alarm trips at 80, including exactly 80. At 79 it stays off, with dark
// heater and glow icons and the heat gauge at v = 0.395. Once on, the alarm plays once, looping,
// and higher heat does not restart it.
TEST_F(HUDInstrumentsTest, OverheatAlarmStartsOnceAt80PercentAndStopsBelow)
{
    build();
    model().block.max_heat = 100.0f;
    ASSERT_NE(hud->_alarm.playback, nullptr);
    const test::RecordedVoice& alarm = sounds.record_of(hud->_alarm.playback);

    auto heat_at = [&](float heat, double seconds) {
        player()._heat = heat;
        at(seconds);
        hud->update_heat();
    };

    heat_at(79.0f, 1.0);
    EXPECT_FALSE(hud->_alarm_on);
    EXPECT_EQ(alarm.plays, 0);
    EXPECT_FLOAT_EQ(icon(HUD::heat_icon).uv_offset(0).v, 0.395f);
    EXPECT_EQ(colour(HUD::heater_icon), 0u);
    EXPECT_EQ(colour(HUD::glow_icon), 0u);

    heat_at(80.0f, 2.0);
    EXPECT_TRUE(hud->_alarm_on);
    EXPECT_EQ(hud->_alarm_time, 2.0);
    EXPECT_EQ(alarm.plays, 1);
    EXPECT_TRUE(alarm.playing);
    EXPECT_TRUE(alarm.looping);
    heat_at(95.0f, 2.1);
    EXPECT_EQ(alarm.plays, 1);

    // The heater pulses from the alarm's start: rising to p = 0.15, falling
    // to 0.9, dark to the end of the 1.5 s period.
    heat_at(95.0f, 2.0 + 0.1 / 0.6666062);   // p = 0.1, v = 2/3
    // v = 2/3 gives a heater alpha of about 2/3 × 255 = 170. Red equals the alpha and green is an
    // eighth of it, so 170 and 21.
    EXPECT_NEAR(double(alpha_of(colour(HUD::heater_icon))), 170.0, 1.0);
    EXPECT_EQ(colour(HUD::heater_icon) & 0xffu, alpha_of(colour(HUD::heater_icon)));
    EXPECT_EQ((colour(HUD::heater_icon) >> 8) & 0xffu, alpha_of(colour(HUD::heater_icon)) / 8);
    EXPECT_NEAR(double(colour(HUD::glow_icon)), 113.0, 1.0);   // red 255 v squared, alpha 0
    const std::uint32_t glow = colour(HUD::glow_icon);
    // At p = 0.95, past the fall, the heater goes dark.
    heat_at(95.0f, 2.0 + 0.95 / 0.6666062);
    EXPECT_EQ(colour(HUD::heater_icon), 0u);
    EXPECT_EQ(colour(HUD::glow_icon), glow);   // keeps its colour in the pause

    // A working cooler shows blue whatever the alarm.
    player()._cooler_time = 2.0f;
    heat_at(95.0f, 3.0);
    EXPECT_EQ(colour(HUD::heater_icon), packed(79, 118, 207, 255));
    EXPECT_EQ(colour(HUD::glow_icon), packed(79, 118, 207, 0));
    player()._cooler_time = 0.0f;

    // Dropping below 80 stops the alarm exactly once and darkens the heater.
    heat_at(79.0f, 4.0);
    EXPECT_FALSE(hud->_alarm_on);
    EXPECT_FALSE(alarm.playing);
    EXPECT_EQ(alarm.stops, 1);
    EXPECT_EQ(colour(HUD::heater_icon), 0u);
}

// Each case heats to 90 and steps twice, 0.15 s apart, so the heater pulse is lit, then cools to
// 10. Silence or engine sound 0 keeps the voice from playing, and engine sound 2 plays it once. In
// every case the alarm state and heater colour still change. Time moves on a second per case.
TEST_F(HUDInstrumentsTest, SilenceAndNoEngineSoundKeepTheAlarmQuietButItsStateRuns)
{
    build();
    model().block.max_heat = 100.0f;
    const test::RecordedVoice& alarm = sounds.record_of(hud->_alarm.playback);

    struct Case {
        bool silence;
        int engine_sound;
        int plays;
    };
    const Case cases[] = {{true, 1, 0}, {false, 0, 0}, {false, 2, 1}};
    double now = 1.0;
    for (const Case& c : cases) {
        context->_options._silence = c.silence;
        context->_options._engine_sound = c.engine_sound;
        const int plays_before = alarm.plays;
        player()._heat = 90.0f;
        at(now);
        hud->update_heat();
        at(now + 0.1 / 0.6666062);
        hud->update_heat();
        EXPECT_TRUE(hud->_alarm_on) << c.silence << c.engine_sound;
        EXPECT_NE(colour(HUD::heater_icon), 0u) << c.silence << c.engine_sound;
        EXPECT_EQ(alarm.plays - plays_before, c.plays) << c.silence << c.engine_sound;
        player()._heat = 10.0f;
        hud->update_heat();
        EXPECT_FALSE(hud->_alarm_on);
        now += 1.0;
    }
}

// The accelerator bar's v offset for revs 1.2, 1.0, 0.5 and 0 is 0.5, 0.4, 0.2 and 0, with u left
// at 0. Booster fuel of 30 out of 40 gives 0.375.
TEST_F(HUDInstrumentsTest, BarsWarningsAndDetachFlash)
{
    build();
    test::FakeModel& speeder = model();

    struct Bar {
        float rev;
        float offset;
    };
    for (const Bar& bar : {Bar{1.2f, 0.5f}, Bar{1.0f, 0.4f}, Bar{0.5f, 0.2f}, Bar{0.0f, 0.0f}}) {
        speeder.rev = bar.rev;
        hud->update_acc_bar();
        EXPECT_FLOAT_EQ(icon(HUD::acc_icon).uv_offset(0).v, bar.offset) << bar.rev;
        EXPECT_EQ(icon(HUD::acc_icon).uv_offset(0).u, 0.0f);
    }

    speeder.block.booster_max_fuel = 40.0f;
    player()._fuel = 30.0f;
    hud->update_booster_bar();
    EXPECT_FLOAT_EQ(icon(HUD::booster_icon).uv_offset(0).v, 0.375f);

    // The warning blinks at 2 Hz, on in the first half of each half second.
    struct Blink {
        bool against;
        double time;
        bool visible;
    };
    // Times 0.1, 0.5 and 0.74 fall in a lit quarter second, while 0.3 and 0.76 fall in a dark one.
    // Without the wrong-way event the text stays hidden at any time.
    const Blink blinks[] = {{true, 0.1, true},  {true, 0.3, false}, {true, 0.5, true},
                            {true, 0.74, true}, {true, 0.76, false}, {false, 0.6, false}};
    for (const Blink& blink : blinks) {
        player()._events = blink.against ? speeder_event::wrong_way : 0u;
        at(blink.time);
        hud->update_wrong_way();
        EXPECT_EQ(hud->_wrong_way_text.visible, blink.visible) << blink.against << " " << blink.time;
    }

    // Detached: an amber flash fading from full twice a second.
    player()._attached = 1;
    // While attached the detach icon is dark. Once detached, at 1 s the flash starts at full
    // colour, 0xFF5BC0FA.
    at(1.0);
    hud->update_detach();
    EXPECT_EQ(colour(HUD::detach_icon), 0u);
    player()._attached = 0;
    hud->update_detach();
    EXPECT_EQ(colour(HUD::detach_icon), packed(250, 192, 91, 255));
    at(1.125);   // f = 0.75; 187.5 rounds to the even 188
    hud->update_detach();
    // Each channel scales by 0.75: 192 gives 144, 91 gives 68.25 and so 68, and 255 gives 191.25
    // and so 191.
    EXPECT_EQ(colour(HUD::detach_icon), packed(188, 144, 68, 191));
}

// g is the unit track direction. side is perpendicular to g and to world y, or to world x when g
// is vertical, and up = side × g completes the basis. rows(g, up, side) then puts the speeder's x
// axis along the track.
TEST_F(HUDInstrumentsTest, PointerTurnsToTheTrackAndFadesWhereTheDirectionIsUndefined)
{
    build();
    const vlx::Vector3 g = player().guide_direction();
    ASSERT_NEAR(vlx::length(g), 1.0f, 1e-4f);
    // A basis with the track direction along the speeder's x axis.
    vlx::Vector3 side = vlx::normalized(vlx::cross(g, vlx::Vector3{0.0f, 1.0f, 0.0f}));
    if (vlx::length(side) == 0.0f)
        side = vlx::normalized(vlx::cross(g, vlx::Vector3{1.0f, 0.0f, 0.0f}));
    const vlx::Vector3 up = vlx::cross(side, g);
    hud->_hue_int = 200;

    // Along x: turned a quarter, fully visible; in the chase view moved aside.
    player()._state.orientation = rows(g, up, side);
    hud->update_pointer();
    vlx::Matrix4 expected = vlx::Matrix4::identity();
    // With the track along x the pointer turns a quarter about y: elements (0, 0) and (2, 2)
    // become 0, (0, 2) becomes -1 and (2, 0) becomes 1. The chase view, view mode 1, also moves
    // the pointer to (-0.85, 0.8).
    expected(0, 0) = 0.0f;
    expected(0, 2) = -1.0f;
    expected(2, 0) = 1.0f;
    expected(2, 2) = 0.0f;
    expect_matrix_near(icon(HUD::pointer_icon).local_transform(0), expected, "along x");
    EXPECT_EQ(colour(HUD::pointer_icon), vlx::hsv_to_color(200, 87, 100));
    hud->_view_mode = 1;
    hud->update_pointer();
    expected(3, 0) = -0.85f;
    expected(3, 1) = 0.8f;
    expect_matrix_near(icon(HUD::pointer_icon).local_transform(0), expected, "chase view");
    hud->_view_mode = 0;

    // 0.3 of the direction in the x-y plane: 0.6 visible.
    const float tilt = std::asin(0.3f);
    // Tilting z by asin 0.3 away from the track direction leaves 0.3 of g in the x-y plane. The
    // alpha 153 is 0.6 × 255, and the value drops from 100 to 60.
    const vlx::Vector3 z = std::cos(tilt) * g - std::sin(tilt) * up;
    const vlx::Vector3 y = vlx::cross(z, side);
    player()._state.orientation = rows(side, y, z);
    hud->update_pointer();
    EXPECT_EQ(alpha_of(colour(HUD::pointer_icon)), 153u);
    EXPECT_EQ(rgb_of(colour(HUD::pointer_icon)), rgb_of(vlx::hsv_to_color(200, 87, 60)));

    // Along the third axis the turn is undefined: unturned, transparent, no NaN.
    player()._state.orientation = rows(side, up, g);
    hud->update_pointer();
    EXPECT_TRUE(all_finite(icon(HUD::pointer_icon).local_transform(0)));
    expect_matrix_near(icon(HUD::pointer_icon).local_transform(0), vlx::Matrix4::identity(), "along z");
    EXPECT_EQ(alpha_of(colour(HUD::pointer_icon)), 0u);
}

TEST_F(HUDInstrumentsTest, GearNeedleOvershootsOnAShiftUpAndSettlesExactly)
{
    build();
    test::FakeModel& speeder = model();
    // Frames run at 60 per second. After 4 s in gear 2 the angle is exactly 2 × 0.39269909. The
    // shift to gear 3 aims at 3 × 0.39269909 = 1.1780972; the needle must pass that by more than
    // 0.01, then land on it exactly with zero spin and hold it.
    constexpr double dt = 1.0 / 60.0;
    double now = 1.0;
    auto frame = [&]() {
        now += dt;
        at(now);
        hud->update_rpm_and_gear();
    };

    speeder.gear_number = 2;
    for (int i = 0; i < 240; ++i)
        frame();
    EXPECT_EQ(hud->_gear_angle, 2.0f * 0.39269909f);

    speeder.gear_number = 3;
    const float target = 1.1780972f;
    float highest = 0.0f;
    int landed = -1;
    for (int i = 0; i < 240; ++i) {
        frame();
        highest = std::max(highest, hud->_gear_angle);
        // landed is the first frame after the overshoot at which the angle equals the target
        // exactly.
        if (landed < 0 && highest > target && hud->_gear_angle == target) {
            landed = i;
            EXPECT_EQ(hud->_gear_spin, 0.0f);
        }
        if (landed >= 0) {
            EXPECT_EQ(hud->_gear_angle, target) << "frame " << i;
        }
    }
    EXPECT_GT(highest, target + 0.01f);
    EXPECT_GE(landed, 0);
    EXPECT_FALSE(hud->_gear_shifting);
    vlx::Matrix4 needle;
    needle.set_rotation(0.0f, target, 0.0f);
    expect_matrix_near(icon(HUD::gear_icon).local_transform(0), needle, "needle");

    // Shifting down falls to the lower mark and stops there.
    speeder.gear_number = 1;
    // Shifting down to gear 1 may never carry the angle below one step, 0.39269909.
    for (int i = 0; i < 240; ++i) {
        frame();
        EXPECT_GE(hud->_gear_angle, 0.39269909f) << "frame " << i;
    }
    EXPECT_EQ(hud->_gear_angle, 0.39269909f);
}

TEST_F(HUDInstrumentsTest, RevDialSpinsWithTheHighestRevAndDecays)
{
    build();
    model().rev = 1.0f;
    // Two at() calls 0.1 s apart give the step a delta of 0.1 s. With rev 1 the dial turns 0.1 π
    // and the level becomes 0.1^0.1.
    at(0.5);
    at(0.6);   // delta 0.1
    hud->update_rpm_and_gear();
    const float pi = 3.14159265f;
    EXPECT_NEAR(hud->_rpm_angle, 0.1f * pi, 1e-5f);
    EXPECT_NEAR(hud->_rpm_level, std::pow(0.1f, 0.1f), 1e-5f);
    vlx::Matrix4 dial;
    dial.set_rotation(0.0f, 0.1f * pi, 0.0f);
    expect_matrix_near(icon(HUD::rpm_icon).local_transform(0), dial, "dial");

    // A lower rev does not pull the level down, it decays towards it; the
    // angle stays below 2 pi.
    model().rev = 0.2f;
    at(0.7);
    hud->update_rpm_and_gear();
    EXPECT_NEAR(hud->_rpm_level, std::pow(0.1f, 0.2f), 1e-5f);
    // Over 100 further steps at rev 0.2 the level settles at 0.2 × 0.1^0.1, and the angle stays
    // within ±2π.
    for (int i = 0; i < 100; ++i) {
        at(0.8 + 0.1 * i);
        hud->update_rpm_and_gear();
        EXPECT_LT(std::fabs(hud->_rpm_angle), 6.2831855f);
    }
    EXPECT_NEAR(hud->_rpm_level, 0.2f * std::pow(0.1f, 0.1f), 1e-5f);
}

TEST_F(HUDInstrumentsTest, RotatorsFollowTheTurnsSinceTheLastFrame)
{
    build();
    const float theta = 0.2f;
    const float c = std::cos(theta), s = std::sin(theta);

    // The first frame compares with the identity: no turn.
    player()._state.orientation = vlx::Matrix4::identity();
    player()._state.position = vlx::Vector3{5.0f, 6.0f, 7.0f};
    hud->update_rotators();
    EXPECT_EQ(hud->_roll_angle, 0.0f);
    EXPECT_EQ(hud->_pitch_angle, 0.0f);
    EXPECT_EQ(hud->_last_orientation(3, 0), 5.0f);   // all 16 elements kept
    EXPECT_EQ(hud->_last_orientation(3, 2), 7.0f);

    // z leaning towards the last x: half the angle, negative.
    player()._state.orientation = rows({c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c});
    hud->update_rotators();
    EXPECT_NEAR(hud->_roll_angle, -0.5f * theta, 1e-4f);
    EXPECT_NEAR(hud->_pitch_angle, 0.0f, 1e-6f);
    vlx::Matrix4 rotator;
    rotator.set_rotation(0.0f, 0.0f, hud->_roll_angle);
    expect_matrix_near(icon(HUD::rotator1_icon).local_transform(0), rotator, "rotator 1");

    // Turning back undoes it; y leaning away from the last x: a twentieth.
    player()._state.orientation = vlx::Matrix4::identity();
    hud->update_rotators();
    EXPECT_NEAR(hud->_roll_angle, 0.0f, 1e-4f);
    // A turn of 0.2 in the x-y plane gives a pitch of -0.05 × 0.2 = -0.01, which rotator 2 takes.
    player()._state.orientation = rows({c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f});
    hud->update_rotators();
    EXPECT_NEAR(hud->_pitch_angle, -0.05f * theta, 1e-5f);
    rotator.set_rotation(0.0f, 0.0f, hud->_pitch_angle);
    expect_matrix_near(icon(HUD::rotator2_icon).local_transform(0), rotator, "rotator 2");
}

TEST_F(HUDInstrumentsTest, MarkersFadeInWithinThirtyFiveThousandCentimetres)
{
    build();
    struct Case {
        float distance;
        bool shown;
        float fade;
    };
    // The fade is 1 at 5000 and 17500, 0.5 at 26250 and about 0 at 34999. Boxes beyond 35000 give
    // no marker. The scale is 1000 / distance capped at 0.5, with y a further 1.3333334 times:
    // 5000 gives 0.2 and about 0.2667, and 500 hits the cap.
    const Case cases[] = {
        {5000.0f, true, 1.0f},  {17500.0f, true, 1.0f},   {26250.0f, true, 0.5f},
        {34999.0f, true, 0.0f}, {35001.0f, false, 0.0f}, {100000.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        const HUD::MarkerList list = collect({box_at(0.0f, 0.0f, -c.distance)});
        ASSERT_EQ(list.transforms.size(), c.shown ? 1u : 0u) << c.distance;
        if (!c.shown)
            continue;
        EXPECT_NEAR(list.fades[0], c.fade, 1e-3f) << c.distance;
        // Straight ahead, unturned, scaled by 1000 / depth.
        const float scale = std::min(0.5f, 1000.0f / c.distance);
        vlx::Matrix4 expected = vlx::Matrix4::identity();
        expected(0, 0) = scale;
        expected(1, 1) = scale * 1.3333334f;
        expected(3, 2) = 0.0f;
        const vlx::Matrix4& m = list.transforms[0];
        EXPECT_NEAR(m(0, 0), expected(0, 0), 1e-4f * scale) << c.distance;
        EXPECT_NEAR(m(1, 1), expected(1, 1), 1e-4f * scale) << c.distance;
        EXPECT_NEAR(m(3, 0), 0.0f, 1e-6f);
        EXPECT_NEAR(m(3, 1), 0.0f, 1e-6f);
        EXPECT_EQ(m(3, 2), 0.0f);
        EXPECT_EQ(m(3, 3), 1.0f);
    }

    // Near boxes are capped at half size.
    const HUD::MarkerList near = collect({box_at(0.0f, 0.0f, -500.0f)});
    ASSERT_EQ(near.transforms.size(), 1u);
    EXPECT_FLOAT_EQ(near.transforms[0](0, 0), 0.5f);
}

TEST_F(HUDInstrumentsTest, MarkersOnlyForBoxesInFrontAndInsideTheView)
{
    build();
    struct Case {
        const char* what;
        float x, y, z;
        bool shown;
    };
    const float nan = std::nanf("");
    // At depth 1000 the centre and (300, 150) are inside, while ±1000 sideways and ±600 vertically
    // are outside. Boxes behind or beside the camera are dropped. A box past the far plane is
    // still shown, and a NaN coordinate drops the box.
    const Case cases[] = {
        {"ahead", 0.0f, 0.0f, -1000.0f, true},
        {"ahead, right of centre", 300.0f, 150.0f, -1000.0f, true},
        {"behind", 0.0f, 0.0f, 100.0f, false},
        {"beside", 100.0f, 0.0f, 0.0f, false},
        {"left of the view", -1000.0f, 0.0f, -1000.0f, false},
        {"right of the view", 1000.0f, 0.0f, -1000.0f, false},
        {"above the view", 0.0f, 600.0f, -1000.0f, false},
        {"below the view", 0.0f, -600.0f, -1000.0f, false},
        {"beyond the far plane", 0.0f, 0.0f, -20000.0f, true},
        {"not a number", nan, 0.0f, -1000.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collect({box_at(c.x, c.y, c.z)}).transforms.size(), c.shown ? 1u : 0u) << c.what;

    // A box to the right lands right of the centre, one above lands above.
    const HUD::MarkerList list = collect({box_at(300.0f, 150.0f, -1000.0f), box_at(0.0f, 0.0f, 5.0f),
                                          box_at(-300.0f, -150.0f, -1000.0f)});
    ASSERT_EQ(list.transforms.size(), 2u);
    EXPECT_GT(list.transforms[0](3, 0), 0.0f);
    EXPECT_GT(list.transforms[0](3, 1), 0.0f);
    EXPECT_NEAR(list.transforms[1](3, 0), -list.transforms[0](3, 0), 1e-6f);
    EXPECT_NEAR(list.transforms[1](3, 1), -list.transforms[0](3, 1), 1e-6f);

    // The list is emptied first.
    HUD::MarkerList reused = list;
    // collect_markers clears the list before adding, so passing no boxes leaves it empty.
    hud->collect_markers({}, reused);
    EXPECT_TRUE(reused.transforms.empty());
    EXPECT_TRUE(reused.fades.empty());
}

TEST_F(HUDInstrumentsTest, MarkersFollowTheCameraAndTurnWithTheBox)
{
    build();
    // Moved aside and turned to look down -x.
    camera.position = vlx::Vector3{1000.0f, 0.0f, 0.0f};
    camera.local_matrix = rows({0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    refresh_camera();

    EXPECT_TRUE(collect({box_at(1000.0f, 0.0f, -5000.0f)}).transforms.empty());   // now beside
    const HUD::MarkerList list =
        collect({box_at(-4000.0f, 0.0f, 0.0f), box_at(-4000.0f, 0.0f, 0.0f, vlx::Vector3{0.0f, 0.0f, -1.0f})});
    ASSERT_EQ(list.transforms.size(), 2u);
    const float s = 0.2f;   // 1000 / 5000
    const vlx::Matrix4& upright = list.transforms[0];
    EXPECT_NEAR(upright(3, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(upright(3, 1), 0.0f, 1e-5f);
    EXPECT_NEAR(upright(0, 0), s, 1e-5f);
    EXPECT_NEAR(upright(0, 1), 0.0f, 1e-6f);
    EXPECT_NEAR(upright(1, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(upright(1, 1), s * 1.3333334f, 1e-5f);
    // Lying along the camera's x axis: a quarter turn in the screen plane.
    const vlx::Matrix4& lying = list.transforms[1];
    EXPECT_NEAR(lying(0, 0), 0.0f, 1e-6f);
    // The turned marker has (0, 1) = -0.2 × 1.3333334 and (1, 0) = 0.2, with zero diagonal.
    EXPECT_NEAR(lying(0, 1), -s * 1.3333334f, 1e-5f);
    EXPECT_NEAR(lying(1, 0), s, 1e-5f);
    EXPECT_NEAR(lying(1, 1), 0.0f, 1e-6f);
    EXPECT_EQ(list.fades[0], 1.0f);
}

TEST_F(HUDInstrumentsTest, MarkerIconsGetOneInstancePerMarkerInTheFamilyColour)
{
    build();
    vlx::Matrix4 m = vlx::Matrix4::identity();
    for (int i = 0; i < 16; ++i)
        m.m[i] = float(i + 1);
    // Every list gets two identical transforms with fades 0.5 and 1, except list 2, which is left
    // empty.
    for (HUD::MarkerList& list : hud->_markers) {
        list.transforms.assign(2, m);
        list.fades = {0.5f, 1.0f};
    }
    hud->_markers[2].transforms.clear();
    hud->_markers[2].fades.clear();
    hud->place_markers();

    // Each family colour is scaled by the fade in every channel, alpha included: at half, 255
    // becomes 127 and 222 becomes 111. Family i's icon is iobstk_icon + i.
    const std::uint32_t at_half[HUD::marker_list_count] = {
        packed(127, 0, 0, 127), packed(127, 0, 0, 127), 0u, packed(127, 111, 0, 127), packed(0, 111, 127, 127)};
    const std::uint32_t at_full[HUD::marker_list_count] = {
        packed(255, 0, 0, 255), packed(255, 0, 0, 255), 0u, packed(255, 222, 0, 255), packed(0, 222, 255, 255)};
    // Placement is the transform with row 1 scaled by 0.75, and the local transform is identity.
    vlx::Matrix4 placed = m;
    for (int column = 0; column < 4; ++column)
        placed(1, column) *= 0.75f;
    for (int family = 0; family < HUD::marker_list_count; ++family) {
        const HUDIcon& marker = icon(HUD::iobstk_icon + family);
        if (family == 2) {
            EXPECT_EQ(marker.instance_count(), 0u);
            continue;
        }
        ASSERT_EQ(marker.instance_count(), 2u) << family;
        EXPECT_EQ(marker.colour(0), at_half[family]) << family;
        EXPECT_EQ(marker.colour(1), at_full[family]) << family;
        expect_matrix_near(marker.placement(1), placed, "placement of family " + std::to_string(family));
        expect_matrix_near(marker.local_transform(1), vlx::Matrix4::identity(), "local transform");
    }

    // A family that loses its boxes draws nothing.
    hud->_markers[0].transforms.clear();
    hud->_markers[0].fades.clear();
    hud->place_markers();
    EXPECT_EQ(icon(HUD::iobstk_icon).instance_count(), 0u);
    EXPECT_EQ(icon(HUD::iobstx_icon).instance_count(), 2u);
}

}  // namespace
