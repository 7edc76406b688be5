// Drawing the head-up display by view mode: nose cone and radar in the
// cockpit only, then the instruments, the markers without fog, the
// standings closed up from the bottom, the texts and the award. Render
// moves the standings lines and switches the fog; it changes nothing else.

#include "quellario/hud/hud.h"

#include "vexlor/renderingenvironment.h"

namespace {

// The instruments in drawing order; the marker icons follow separately.
constexpr HUD::IconIndex instrument_order[] = {
    HUD::rotator1_icon, HUD::rotator2_icon, HUD::center_icon,  HUD::accbar_icon, HUD::coolthing_parts_icon,
    HUD::coolthing_icon, HUD::grid_icon,    HUD::rpm_icon,     HUD::drake_icon,  HUD::gear_icon,
    HUD::acc_icon,      HUD::booster_icon,  HUD::heat_icon,    HUD::heater_icon, HUD::glow_icon,
    HUD::detach_icon,   HUD::pointer_icon,
};
static_assert(sizeof instrument_order / sizeof instrument_order[0] == 17, "seventeen instrument icons");

constexpr HUD::IconIndex marker_order[] = {
    HUD::iobstk_icon, HUD::iobstx_icon, HUD::iobsti_icon, HUD::ibooster_icon, HUD::icooler_icon,
};

// The bottom line of the standings column, in the texts' y-down units.
constexpr float standings_bottom = 0.73f;

}  // namespace

void HUD::render(vlx::RenderDevice& device)
{
    if (_view_mode == 2)
        return;
    if (_view_mode == 0) {
        _nose_cone.render(device);
        _radar.render(device);
    }

    for (HUD::IconIndex index : instrument_order)
        _icons[static_cast<std::size_t>(index)].render(device);

    if (_wrong_way_text.visible)
        _wrong_way_text.render(device);

    // Markers float over distant boxes and must not fade into the fog; the
    // fog is switched back on for whatever the race draws next.
    vlx::RenderingEnvironment::instance().fog_enabled = false;
    for (HUD::IconIndex index : marker_order)
        _icons[static_cast<std::size_t>(index)].render(device);
    vlx::RenderingEnvironment::instance().fog_enabled = true;

    // Last position at the bottom, the leader on top; hidden lines leave no gap.
    int drawn = 0;
    for (std::size_t i = _standings.size(); i > 0 && drawn < _standings_count; --i) {
        vlx::Text* line = _standings[i - 1].get();
        if (line == nullptr || !line->visible)
            continue;
        line->x = -1.0f;
        line->y = standings_bottom - static_cast<float>(drawn) * line->extent().height;
        line->render(device);
        ++drawn;
    }

    for (vlx::Text* text : {&_speed_text, &_mach_text, &_lap_label, &_lap_text, &_position_text,
                            &_position_suffix_text, &_race_time_text, &_lap_time_text, &_mega_booster_text})
        text->render(device);
    for (int i = 0; i < debug_text_count; ++i)
        _debug_texts[i].render(device);
    _message_text.render(device);

    if (_award_text.visible)
        _award_text.render(device);
}
