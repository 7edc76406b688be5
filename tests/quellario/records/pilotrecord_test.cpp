/*
 * Checks how a PilotRecord starts and how it behaves when changed, against the catalogue that the
 * test::CatalogueTest fixture provides. Default parts and skins are looked up by name or index in
 * `catalogue`. Ownership is kept as one list of model names per component kind, and equipping is
 * separate from owning. The league is saved and loaded as a copy, and copies of a record keep
 * their own lists. Some tests change `catalogue` before building a record, so each test relies on
 * a fresh fixture. The last test clamps saturating_add at both ends of the int32 range.
 */
#include "quellario/records/pilotrecord.h"

#include "recordfixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using PilotRecordTest = test::CatalogueTest;
using Models = std::vector<std::string>;

TEST_F(PilotRecordTest, NewRecordHoldsTheStartingCareer)
{
    PilotRecord pilot;
    EXPECT_EQ(pilot._name, "");
    EXPECT_EQ(pilot._cash, 20000);
    EXPECT_EQ(pilot._crashes + pilot._wins + pilot._races + pilot._placed_races + pilot._position_sum, 0);
    EXPECT_EQ(pilot._top_speed, 0.0f);
    EXPECT_EQ(pilot._flags, 1);
    // Only the first two tracks are open for a new pilot.
    EXPECT_EQ(pilot._track_open, (std::array<std::uint8_t, 7>{1, 1, 0, 0, 0, 0, 0}));
    // Every component kind starts with exactly one owned model name.
    for (int kind = 0; kind < component_kind_count; ++kind)
        EXPECT_EQ(pilot._owned_models[kind].size(), 1u) << kind;
    EXPECT_EQ(pilot._owned_models[component_body], Models{"BACKPIPE"});
    EXPECT_EQ(pilot._owned_models[component_engine], Models{"OX II"});
    EXPECT_EQ(pilot._owned_models[component_cooler], Models{"N2V20"});
    EXPECT_EQ(pilot._owned_models[component_seat], Models{"STEADYSTEEL"});
    // The first catalogue entry of the name, also when the name appears twice.
    EXPECT_EQ(pilot.equipped(component_body), catalogue.part(component_body, "BACKPIPE"));
    EXPECT_EQ(pilot.equipped(component_engine), catalogue.part(component_engine, "OX II"));
    EXPECT_EQ(pilot.equipped(component_cooler), catalogue.part(component_cooler, "N2V20"));
    EXPECT_EQ(pilot.equipped(component_seat), catalogue.part(component_seat, "STEADYSTEEL", 0));
    EXPECT_EQ(pilot.speeder_skin(), catalogue.skin_of(speeder_skins, 0));
    EXPECT_EQ(pilot.pilot_skin(), catalogue.skin_of(pilot_skins, 0));
    EXPECT_EQ(pilot._live_league, LeagueRecord());
    EXPECT_EQ(pilot._saved_league, LeagueRecord());
    EXPECT_EQ(pilot._reserved1, 0);
    EXPECT_EQ(pilot._reserved2, 0);
    // Kind indices outside the component range, here -1 and 4, give nullptr.
    for (int kind : {-1, 4})
        EXPECT_EQ(pilot.equipped(kind), nullptr);
}

TEST_F(PilotRecordTest, NewRecordWithoutDefaultsInTheCatalogue)
{
    // With the parts and pilot skins cleared before construction, the owned names still come from
    // fixed defaults, but the equipped lookups and pilot skin find nothing and give nullptr.
    // Speeder skins are left alone, so entry 0 still resolves.
    catalogue._parts.clear();
    catalogue._skins[pilot_skins].clear();
    PilotRecord pilot;
    EXPECT_EQ(pilot._owned_models[component_engine], Models{"OX II"});
    for (int kind = 0; kind < component_kind_count; ++kind)
        EXPECT_EQ(pilot.equipped(kind), nullptr);
    EXPECT_EQ(pilot.speeder_skin(), catalogue.skin_of(speeder_skins, 0));
    EXPECT_EQ(pilot.pilot_skin(), nullptr);
}

TEST_F(PilotRecordTest, OwnedModelsAreNamesPerKind)
{
    PilotRecord pilot;
    // The catalogue holds a second seat under the same name as the default one.
    const SpeederComponent* second_seat = catalogue.part(component_seat, "STEADYSTEEL", 1);
    EXPECT_TRUE(pilot.owns(second_seat));  // same kind and name: owned
    // Ownership goes by name within a kind, so adding the second STEADYSTEEL entry adds no second
    // name.
    pilot.add_component(second_seat);
    EXPECT_EQ(pilot._owned_models[component_seat], Models{"STEADYSTEEL"});

    // TWIN exists as both a body and an engine, and owning the body TWIN does not count as owning
    // the engine TWIN.
    const SpeederComponent* body_twin = catalogue.part(component_body, "TWIN");
    const SpeederComponent* engine_twin = catalogue.part(component_engine, "TWIN");
    pilot.add_component(body_twin);
    EXPECT_TRUE(pilot.owns(body_twin));
    EXPECT_FALSE(pilot.owns(engine_twin));
    pilot.add_component(engine_twin);
    EXPECT_EQ(pilot._owned_models[component_body], (Models{"BACKPIPE", "TWIN"}));
    EXPECT_EQ(pilot._owned_models[component_engine], (Models{"OX II", "TWIN"}));
    // add_component charges no cash.
    EXPECT_EQ(pilot._cash, 20000);

    // owns, add_component and equip each take nullptr without changing ownership or equipment.
    EXPECT_FALSE(pilot.owns(nullptr));
    pilot.add_component(nullptr);
    pilot.equip(nullptr);
    EXPECT_EQ(pilot.equipped(component_body), catalogue.part(component_body, "BACKPIPE"));
}

TEST_F(PilotRecordTest, EquipFitsAComponentThePilotDoesNotOwn)
{
    PilotRecord pilot;
    const SpeederComponent* frost = catalogue.part(component_cooler, "FROST");
    // equip replaces only the cooler slot and does not add the part to the owned lists.
    pilot.equip(frost);
    EXPECT_EQ(pilot.equipped(component_cooler), frost);
    EXPECT_FALSE(pilot.owns(frost));
    EXPECT_EQ(pilot.equipped(component_body), catalogue.part(component_body, "BACKPIPE"));
}

TEST_F(PilotRecordTest, SavedChampionshipComesBack)
{
    PilotRecord pilot;
    // Loading before any save gives a default-constructed league.
    pilot.load_league();
    EXPECT_EQ(pilot.league(), LeagueRecord());  // nothing saved yet

    LeagueRecord& league = pilot.league();
    league = LeagueRecord{1, 0, 1, 0, 3, 2, 6, 2, 1};
    // save_league sets `saved` to 1 on the live league, as the next two checks show, and keeps a
    // copy in _saved_league.
    EXPECT_TRUE(pilot.save_league());
    LeagueRecord saved = league;
    EXPECT_EQ(saved.saved, 1);
    EXPECT_EQ(pilot._saved_league, saved);

    // These changes to the live league are undone by load_league, which restores the saved copy,
    // `saved` flag included.
    league.race_index = 4;
    league.tries_left = 0;
    league.saved = 0;
    pilot.load_league();
    EXPECT_EQ(pilot.league(), saved);
}

TEST_F(PilotRecordTest, CopiesOwnTheirListsAndShareTheCatalogue)
{
    PilotRecord source;
    source._name = "ACE";
    // The copy's lists and name change independently of the source. Its equipped parts and skin
    // still compare equal to the source's, because both point into the same catalogue.
    PilotRecord copy = source;
    copy.add_component(catalogue.part(component_body, "SLIPSTREAM"));
    copy._owned_models[component_engine].clear();
    copy._name = "BEE";
    EXPECT_EQ(source._owned_models[component_body], Models{"BACKPIPE"});
    EXPECT_EQ(source._owned_models[component_engine], Models{"OX II"});
    EXPECT_EQ(source._name, "ACE");
    for (int kind = 0; kind < component_kind_count; ++kind)
        EXPECT_EQ(copy.equipped(kind), source.equipped(kind));
    EXPECT_EQ(copy.speeder_skin(), source.speeder_skin());
}

// saturating_add adds an int64 amount to an int32 value and clamps the result to the int32 range.
TEST(SaturatingAdd, HoldsToTheInt32Range)
{
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t value;
        std::int64_t amount;
        std::int32_t sum;
    };
    // For example, top - 5 + 100000 overflows and gives top, while top + (-1) gives top - 1
    // because it stays in range.
    for (const Case& c : std::vector<Case>{{20000, 18000, 38000},
                                           {top - 5, 100000, top},
                                           {bottom + 5, -100000, bottom},
                                           {top, std::numeric_limits<std::int64_t>::max(), top},
                                           {bottom, std::numeric_limits<std::int64_t>::min(), bottom},
                                           {top, -1, top - 1}})
        EXPECT_EQ(saturating_add(c.value, c.amount), c.sum) << c.value << " + " << c.amount;
}

}  // namespace
