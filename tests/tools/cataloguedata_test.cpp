// The sample speeder catalogue read back through the game's own component
// database: a new pilot's defaults first in every kind, three components a
// kind whose compared values all differ (so every bar of the shop moves),
// prices from the game's price table with an engine a new pilot can afford
// and parts beyond the new pilot's cash, names the fonts can draw and no
// two alike, two skins or more of each kind; and a data directory that
// holds no save file and no high-score table.
#include "quellario/records/pilotrecord.h"
#include "quellario/speeder/componentproperties.h"
#include "quellario/speeder/skin.h"
#include "quellario/speeder/speedercomponent.h"
#include "quellario/speeder/speederresourcedatabase.h"
#include "support/sampledatadir.h"
#include "tools/headlessrace/headlessworld.h"
#include "tools/mkdata/newpilotcomponents.h"
#include "vexlor/gamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The values the shop's bars compare, per kind (body, engine, cooler, seat).
const std::array<std::vector<const char*>, 4> compared{{
    {"mass"},
    {"thrust", "boost_gain", "base_heat", "mass"},
    {"cooler_cool", "cooler_base", "collision_heat_damage", "mass"},
    {"attached_max_speed", "mass"},
}};

constexpr const char* affordable_engine = "ZERO FRICTION";

// Characters that both fonts draw (their glyphs are capitals, digits and
// some punctuation).
bool drawable(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.';
    });
}

std::optional<float> listed_price(const std::string& model)
{
    for (const ModelPrice& row : model_price_table)
        if (model == row.model)
            return row.price;
    return std::nullopt;
}

class CatalogueData : public test::GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        test::provide_sample_data(dirs.data(), test::speeder_folders, false);
        world.emplace();
    }
    void TearDown() override
    {
        world.reset();
        GameFixture::TearDown();
    }

    const SpeederResourceDatabase& catalogue() { return world->catalogue(); }

    std::optional<HeadlessWorld> world;
};

TEST_F(CatalogueData, EveryKindStartsWithTheDefaultAndItsComparedValuesDiffer)
{
    for (int kind = 0; kind < component_kind_count; ++kind) {
        SCOPED_TRACE(kind);
        const std::vector<SpeederComponent*>& components = catalogue().components(ComponentKind(kind));
        ASSERT_GE(components.size(), 3u);
        EXPECT_EQ(components.front()->string_property("model"), new_pilot_components[std::size_t(kind)].model);
        for (const char* key : compared[std::size_t(kind)]) {
            std::set<float> values;
            for (const SpeederComponent* component : components) {
                EXPECT_EQ(component->properties().floats().count(key), 1u)
                    << component->string_property("model") << " has no " << key;
                values.insert(component->float_property(key));
            }
            EXPECT_EQ(values.size(), components.size()) << key << " repeats within the kind";
        }
    }
}

// A new pilot buys the engine right after the default and can afford none
// of the parts above its cash; every price is the price table's.
TEST_F(CatalogueData, PricesAreThePriceTablesAndANewPilotCanBuyOneEngine)
{
    const float cash = float(PilotRecord()._cash);
    ASSERT_EQ(cash, 20000.0f);
    int above_cash = 0;
    for (int kind = 0; kind < component_kind_count; ++kind)
        for (const SpeederComponent* component : catalogue().components(ComponentKind(kind))) {
            const std::string model = component->string_property("model");
            SCOPED_TRACE(model);
            const std::optional<float> listed = listed_price(model);
            ASSERT_TRUE(listed.has_value()) << "not in the price table";
            EXPECT_EQ(component->float_property("price"), *listed);
            above_cash += *listed > cash;
            if (kind == component_engine && model != new_pilot_components[component_engine].model) {
                EXPECT_EQ(*listed <= cash, model == affordable_engine) << "the one engine a new pilot affords";
            }
        }
    EXPECT_GE(above_cash, 4);
    const std::vector<SpeederComponent*>& engines = catalogue().components(component_engine);
    ASSERT_GE(engines.size(), 2u);
    EXPECT_EQ(engines[1]->string_property("model"), affordable_engine) << "one step from the default";
}

TEST_F(CatalogueData, NamesAreUniqueAndDrawableWithTwoSkinsOfEachKind)
{
    std::set<std::string> names;
    const auto take = [&](const std::string& name) {
        EXPECT_TRUE(drawable(name)) << '"' << name << '"';
        EXPECT_NE(name, "N/A");
        EXPECT_NE(name, "NOT FOUND");
        EXPECT_TRUE(names.insert(name).second) << '"' << name << "\" twice";
    };
    for (int kind = 0; kind < component_kind_count; ++kind)
        for (const SpeederComponent* component : catalogue().components(ComponentKind(kind)))
            take(catalogue().component_model(*component));
    for (int list : {Skin::speeder_skin, Skin::pilot_skin}) {
        SCOPED_TRACE(list);
        EXPECT_GE(catalogue().skin_count(list), 2u);
        for (const Skin* skin : catalogue().skins(list))
            take(catalogue().skin_name(*skin));
    }
}

// The game writes its save file and its high scores itself; the sample data
// must not bring either (a first start then finds no pilot).
TEST(SampleData, HoldsNoSaveFileAndNoHighScores)
{
    namespace fs = std::filesystem;
    const std::string& data = test::sample_data_dir();
    ASSERT_FALSE(data.empty());
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(name, "highscores.bin") << entry.path();
        EXPECT_NE(name, "quellarios.sav") << entry.path();
        EXPECT_NE(name, "savegames") << entry.path();
        files += entry.is_regular_file();
    }
    EXPECT_GT(files, 100u) << "the sample data is there";
}

}  // namespace
