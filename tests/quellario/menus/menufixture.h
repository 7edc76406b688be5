#pragma once
// The real front end over the sample data, started with the front end
// fixture's one pilot (a new pilot: its speeder is complete), for the
// screens' tests. Builds on the front
// end's headless fixture: clicks land where the sample layout table puts
// the buttons, and every present moves headless time on by one frame.

#include "quellario/gui/frontendfixture.h"

#include "quellario/context/context.h"
#include "quellario/gui/interface.h"
#include "quellario/menus/menuframe.h"
#include "quellario/records/pilotrecord.h"
#include "vexlor/model.h"

#include <gtest/gtest.h>

#include <string>

namespace test {

class MenuTest : public FrontEndFixture {
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!with_pilot)
            context()._pilots.clear();
        context()._current_pilot = 0;
        build();
        ASSERT_TRUE(step_until_idle());
    }

    Context& context() { return game->context(); }
    PilotRecord& pilot() { return context()._pilots.at(0); }

    template <class Screen>
    Screen& screen()
    {
        Menu* menu = front().find_menu(Screen::id);
        EXPECT_NE(menu, nullptr);
        return dynamic_cast<Screen&>(*menu);
    }

    // One frame of the loop, returning the front end's result.
    int frame_result(bool from_race = false)
    {
        vlx::Timer::instance().update();
        const int result = interface->update(from_race);
        interface->render(device(), from_race);
        device().present();
        note_sounds();
        return result;
    }

    // Switches as a screen would and waits until the new screen has come in.
    void switch_to(MenuId id)
    {
        goto_menu(front(), id);
        ASSERT_TRUE(step_until_idle());
        ASSERT_EQ(front().current_menu()->class_id(), id);
    }

    // Frames until the front end's result is not 0; that result, or 0 when
    // none came within max_seconds.
    int step_until_result(bool from_race = false, double max_seconds = 10.0)
    {
        for (double t = 0.0; t < max_seconds; t += frame_seconds)
            if (const int result = frame_result(from_race))
                return result;
        return 0;
    }

    // Clicks the middle of the left part of a widget's area.
    void click_widget(GUIWidget& widget, float height)
    {
        const GUIPoint at = widget.absolute_position();
        click_at(at.x + 0.02f, at.y + height * 0.5f);
    }

    // Menu sounds from now on.
    std::vector<std::string> sounds_after(std::size_t mark) const
    {
        return std::vector<std::string>(menu_sounds.begin() + std::ptrdiff_t(mark), menu_sounds.end());
    }

    // Whether the interface model's plate of that name ("XX-PLATE-<NAME>",
    // behind one widget) is drawn as of the last frame; a failure, and
    // false, when the model has no such plate.
    bool plate_shown(const std::string& name)
    {
        for (vlx::Renderable* renderable : front().work_list().renderables)
            if (const auto* model = dynamic_cast<const vlx::Model*>(renderable))
                if (model->name() == name)
                    return model->visible;
        ADD_FAILURE() << "the interface model has no plate " << name;
        return false;
    }

    // Cleared before SetUp: start with an empty roster.
    bool with_pilot = true;
};

}  // namespace test
