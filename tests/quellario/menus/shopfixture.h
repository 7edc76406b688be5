#pragma once
// The shop over the real front end, either with the sample catalogue or with
// a small hand-made one whose numbers the tests can count on: the sample
// parts' files are replaced by bare three-model component files whose
// property blocks are written here (followed by a new pilot's lines of the
// kind, so that a speeder can be built from them), the catalogue is built
// again from them and the front end with it, and the one pilot is a new
// pilot of that catalogue.

#include "menufixture.h"

#include "quellario/menus/speederconfigmenu.h"
#include "quellario/speeder/speeder.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "tools/mkdata/newpilotcomponents.h"
#include "vectorstore.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct OwnPart {
    const char* folder;      // under the data directory
    const char* model;
    const char* properties;  // lines after "model", '\n' ends each
};

// Listed in this order (the files sort so) within each kind. The defaults
// come first and sit at the bottom of every range but SPEED, which all seats
// share; prices of the defaults come from the price table.
inline const std::vector<OwnPart> own_catalogue = {
    {"speeders/bodies", "BACKPIPE", "price=1\nmass=1000\n"},
    {"speeders/bodies", "SKIMMER", "price=5000\nmass=1200\n"},
    {"speeders/engines", "OX II", "price=1\nthrust=100\nboost_gain=2\nbase_heat=4\nmass=400\n"},
    {"speeders/engines", "HALFWAY", "price=20000\nthrust=150\nboost_gain=3\nbase_heat=5\nmass=450\n"},
    {"speeders/engines", "TOPTHRUST", "price=40000\nthrust=200\nboost_gain=4\nbase_heat=6\nmass=500\n"},
    {"speeders/engines", "ROUNDED", "price=9999.6\nthrust=120\nboost_gain=2\nbase_heat=4\nmass=400\n"},
    {"speeders/engines", "DEAR", "price=30000000\nthrust=110\nboost_gain=2\nbase_heat=4\nmass=400\n"},
    {"speeders/engines", "GIFT", "price=-5\nthrust=100\nboost_gain=2\nbase_heat=4\nmass=400\n"},
    {"speeders/coolers", "N2V20", "price=1\ncooler_cool=10\ncooler_base=1\ncollision_heat_damage=0.002\nmass=100\n"},
    {"speeders/coolers", "HALFCOOL",
     "price=15000\ncooler_cool=12\ncooler_base=1.5\ncollision_heat_damage=0.003\nmass=110\n"},
    {"speeders/coolers", "MAXCOOL", "price=25000\ncooler_cool=14\ncooler_base=2\ncollision_heat_damage=0.004\nmass=120\n"},
    {"speeders/seats", "STEADYSTEEL", "price=1\nattached_max_speed=20000\nmass=300\n"},
    {"speeders/seats", "PERCH", "price=8000\nattached_max_speed=20000\nmass=280\n"},
};

// Catalogue indices of the hand-made parts.
enum OwnEngine : int { ox_ii, halfway, topthrust, rounded, dear, gift };
enum OwnCooler : int { n2v20, halfcool, maxcool };
enum OwnBody : int { backpipe, skimmer };

class ShopTest : public MenuTest {
protected:
    SpeederConfigMenu& shop() { return screen<SpeederConfigMenu>(); }
    Speeder& preview() { return front().preview_speeder(); }
    const SpeederResourceDatabase& catalogue() { return *context()._resource_database; }
    const SpeederComponent* part(int kind, int index)
    {
        return catalogue().components(ComponentKind(kind)).at(std::size_t(index));
    }
    std::string save_file() const { return user("Savegames/quellarios.sav"); }

    // The Interface and the catalogue built again over the hand-made parts,
    // with one new pilot "TESTER"; the main screen shown.
    void use_own_catalogue()
    {
        namespace fs = std::filesystem;
        game->context()._window->set_gui(nullptr);
        interface.reset();
        context()._pilots.clear();
        context()._resource_database.reset();

        provide_sample_data(dirs.data(), {"speeders"}, true);
        for (const char* kind : {"bodies", "engines", "coolers", "seats"})
            for (const fs::directory_entry& file : fs::directory_iterator(data(std::string("speeders/") + kind)))
                if (file.path().extension() == ".vexlor")
                    fs::remove(file.path());
        for (std::size_t i = 0; i < own_catalogue.size(); ++i)
            write_part(own_catalogue[i], i);

        context()._resource_database = std::make_unique<SpeederResourceDatabase>();
        context()._pilots.resize(1);
        pilot()._name = "TESTER";
        context()._current_pilot = 0;
        build();
        ASSERT_TRUE(step_until_idle());
    }

    void enter_shop() { switch_to(SpeederConfigMenu::id); }

    // What a press of the button reports to its screen.
    void press(GUIPlainTextButton& button) { shop().on_button(static_cast<GUIButton*>(&button)); }
    // A step of a list or roll box to the item, as the box reports it.
    void pick(GUIListBox& box, std::uint32_t index)
    {
        box.select(index);
        shop().on_list(&box, index);
    }
    void open_tab(int kind) { pick(shop().tab(kind), 0); }

    static std::string text_of(const GUILabel& label) { return label.text().text; }
    static std::string text_of(const GUIPlainTextButton& button) { return button.text().text; }
    static float half_length(const GUIPlainImageButton& bar) { return bar.sprite().half_width; }

private:
    // A new pilot's lines of the same kind: the handling a speeder needs.
    // The first line of a key wins, so the part's own lines go before them.
    static const char* defaults_of(const char* folder)
    {
        for (const NewPilotComponent& component : new_pilot_components)
            if (std::string(component.folder) == folder)
                return component.properties;
        return "";
    }

    void write_part(const OwnPart& part, std::size_t index)
    {
        vlx::ObjectDatabase stream;
        const char* names[] = {"a_lod0", "b_lod1", "c_lod2"};
        for (const char* name : names) {
            auto* model = new vlx::Model();
            model->set_name(name);
            if (name == names[0])
                model->properties = std::string("model=\"") + part.model + "\"\n" + part.properties +
                                    defaults_of(part.folder);
            stream.append(model);
        }
        std::vector<unsigned char> bytes;
        stream.save_content(*writer(bytes), nullptr);
        char file[16];
        std::snprintf(file, sizeof file, "/p%02zu.vexlor", index);
        write_file(data(part.folder) + file, std::string(bytes.begin(), bytes.end()));
    }
};

}  // namespace test
