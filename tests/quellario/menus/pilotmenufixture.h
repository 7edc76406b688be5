#pragma once
// The pilot screens' tests: the menu fixture with a roster of named pilots,
// the roster the save file holds, and the screen a switch lands on.

#include "menufixture.h"

#include "quellario/gui/guilistbox.h"
#include "quellario/records/savefile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

class PilotMenuTest : public MenuTest {
protected:
    // Replaces the roster with new pilots of these names.
    void set_roster(const std::vector<std::string>& names, std::int32_t current)
    {
        std::vector<PilotRecord>& pilots = context()._pilots;
        pilots.clear();
        for (const std::string& name : names) {
            pilots.emplace_back();
            pilots.back()._name = name;
        }
        context()._current_pilot = current;
    }

    std::vector<std::string> roster_names() const
    {
        std::vector<std::string> names;
        for (const PilotRecord& pilot : game->context()._pilots)
            names.push_back(pilot._name);
        return names;
    }

    bool save_file_exists() const { return std::filesystem::exists(user("Savegames/quellarios.sav")); }

    // The names the save file holds, read as the game reads it.
    std::vector<std::string> saved_names() const
    {
        std::vector<PilotRecord> pilots;
        std::int32_t current = 0;
        EXPECT_EQ(load_roster(pilots, current), RosterLoad::loaded);
        std::vector<std::string> names;
        for (const PilotRecord& pilot : pilots)
            names.push_back(pilot._name);
        return names;
    }

    // The items of a list, in order.
    static std::vector<std::string> items(GUIListBox& list)
    {
        std::vector<std::string> texts;
        for (std::uint32_t i = 0; i < list.item_count(); ++i)
            texts.push_back(list.item(i));
        return texts;
    }

    // Frames until the switch machine rests; the screen then current.
    MenuId settle()
    {
        EXPECT_TRUE(step_until_idle());
        return front().current_menu()->class_id();
    }

    // The name of the screen animation that played in last.
    std::string last_animation() const
    {
        const InterfaceAnimation* running = interface->running_animation();
        return running ? running->name() : std::string();
    }
};

}  // namespace test
