#pragma once
// The screens' fixture (the real front end over the sample data) with what
// the set-up and high-score screens' tests add: roll boxes stepped through
// their own arrows, as a press on them does, and the high-score tables
// emptied before each test (they are the process's one instance).

#include "menufixture.h"

#include "quellario/gui/guirollbox.h"
#include "quellario/records/highscores.h"
#include "vexlor/material.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace test {

class SetupMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        HighScores::instance().reset();
    }

    // Presses the box's arrow that steps forward (n > 0) or back (n < 0),
    // |n| times; a reversed box swaps its arrows' roles.
    static void step(GUIRollBox& box, int n)
    {
        GUIPlainImageButton& forward = box.reversed() ? box.up_arrow() : box.down_arrow();
        GUIPlainImageButton& back = box.reversed() ? box.down_arrow() : box.up_arrow();
        GUIWidget& arrow = n > 0 ? static_cast<GUIWidget&>(forward) : static_cast<GUIWidget&>(back);
        for (int i = std::abs(n); i > 0; --i)
            box.on_button(&arrow);
    }

    // The shown item's text, or "" when the box shows none.
    static std::string shown(GUIListBox& box)
    {
        return box.first_visible() < box.item_count() ? box.item(box.first_visible()) : std::string();
    }

    static std::vector<std::string> items(const GUIListBox& box)
    {
        std::vector<std::string> texts;
        for (std::uint32_t i = 0; i < box.item_count(); ++i)
            texts.push_back(box.item(i));
        return texts;
    }

    // Which of the front end's track pictures the model shows, -1 for none.
    int shown_track_picture()
    {
        for (int t = 0; t < Interface::track_picture_count; ++t)
            if (front().track_picture_material()->diffuse_texture == &front().track_picture(t))
                return t;
        return -1;
    }
};

}  // namespace test
