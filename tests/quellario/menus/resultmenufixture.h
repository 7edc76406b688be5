#pragma once
// The two race-result screens over the real front end: the current pilot's
// last race as the game's race hand-off leaves it, what the screens then
// show (verdict, cash line, button, end picture, the statistics rows) and
// the high-score tables' indications of the last submission.

#include "menufixture.h"

#include "quellario/gui/guilistbox.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/records/highscores.h"
#include "vexlor/material.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A last race, in the fields PilotRecord::record_race_result writes.
struct LastRace {
    std::int32_t position = 1;
    float race_time = 150.0f;
    float best_lap = 48.0f;
    float top_speed = 5000.0f;
    bool crashed = false;
    bool daredevil = false;
    bool out_of_tries = false;
    std::int32_t cash_reward = 0;
    std::int32_t track = 0;
    float lap_length = 1130000.0f;   // cm
};

class ResultMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure())
            return;
        clear_indications();
    }

    void TearDown() override
    {
        // The tables live for the whole process: leave nothing for the next test.
        if (Context::exists())
            clear_indications();
        MenuTest::TearDown();
    }

    static HighScores& scores() { return HighScores::instance(); }

    static void clear_indications()
    {
        scores()._new_record = false;
        scores()._record_mask = 0;
    }

    void set_last_race(const LastRace& race)
    {
        PilotRecord& record = pilot();
        record._last_position = race.position;
        record._last_race_time = race.race_time;
        record._last_best_lap = race.best_lap;
        record._last_top_speed = race.top_speed;
        record._last_crashed = race.crashed;
        record._last_daredevil = race.daredevil;
        record._last_out_of_tries = race.out_of_tries;
        record._last_cash_reward = race.cash_reward;
        record._last_track = race.track;
        record._last_lap_length = race.lap_length;
    }

    // The end picture the interface model shows: its index, -1 for none of them.
    int end_picture()
    {
        const vlx::Material* material = front().end_picture_material();
        for (int i = 0; i < Interface::end_picture_count; ++i)
            if (material->diffuse_texture == &front().end_picture(i))
                return i;
        return -1;
    }

    // Whether the last animation asked for is the result screens' "ST".
    bool result_animation_pending() const
    {
        const InterfaceAnimation* pending = interface->pending_animation();
        return pending && pending->name() == "ST";
    }

    static std::vector<std::string> items(const GUIListBox& list)
    {
        std::vector<std::string> texts;
        for (std::uint32_t i = 0; i < list.item_count(); ++i)
            texts.push_back(list.item(i));
        return texts;
    }

    // What the rows show, which may differ from the items.
    static std::string shown(GUIListBox& list, std::uint32_t row) { return list.item_button(row)->text().text; }

    static std::vector<std::uint32_t> highlighted_rows(GUIListBox& list)
    {
        std::vector<std::uint32_t> rows;
        for (std::uint32_t k = 0; list.item_button(k); ++k)
            if (list.item_button(k)->is_checked())
                rows.push_back(k);
        return rows;
    }
};

}  // namespace test
