// The front end's construction over the sample interface model, what it
// refuses, its registry and its small resource operations.

#include "frontendfixture.h"

#include "quellario/gui/loadingindicator.h"
#include "quellario/menus/mainmenu.h"
#include "quellario/speeder/speeder.h"
#include "vexlor/archivelocator.h"
#include "vexlor/camera.h"
#include "vexlor/controller.h"
#include "vexlor/material.h"
#include "vexlor/model.h"
#include "vexlor/objectdatabase.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <typeinfo>

namespace {

using test::FrontEndFixture;
using test::FrontEndTest;

// One record of an object stream, its payload as bytes.
struct StreamRecord {
    // Compared with a class's kClassId in without_class; reference is read and written back
    // unchanged, so renaming a record's payload leaves the links between records as they were.
    std::uint32_t class_id = 0;
    std::uint32_t reference = 0;
    std::string payload;
};

// Reads four raw bytes at the byte offset into a word in the machine's byte order; memcpy avoids
// an unaligned read. It throws out_of_range when fewer than four bytes remain, e.g. a 6-byte
// string read at offset 4 needs bytes up to 8.
std::uint32_t read_word(const std::string& bytes, std::size_t at)
{
    if (at + 4 > bytes.size())
        throw std::out_of_range("stream too short");
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Appends the word's four raw bytes in the same machine order read_word uses, so a stream read and
// written again keeps its bytes.
void write_word(std::string& bytes, std::uint32_t value)
{
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// The layout is a count word, then for each record its class id, reference and payload length as
// words, then the payload bytes. For example, a record at offset 4 with a 5-byte payload has its
// header at 4..15 and payload at 16..20, and the next record starts at 21.
std::vector<StreamRecord> read_stream(const std::string& bytes)
{
    // The count word sizes the vector before any record is read; an empty or under-four-byte
    // string throws here.
    std::vector<StreamRecord> records(read_word(bytes, 0));
    std::size_t at = 4;
    for (StreamRecord& record : records) {
        record.class_id = read_word(bytes, at);
        record.reference = read_word(bytes, at + 4);
        const std::uint32_t length = read_word(bytes, at + 8);
        record.payload = bytes.substr(at + 12, length);
        at += 12 + length;
    }
    return records;
}

// Inverse of read_stream, rebuilding the count and every header from the records as they are now.
std::string write_stream(const std::vector<StreamRecord>& records)
{
    std::string bytes;
    write_word(bytes, std::uint32_t(records.size()));
    for (const StreamRecord& record : records) {
        write_word(bytes, record.class_id);
        write_word(bytes, record.reference);
        // The length comes from the payload's current size, so a rename that shortens or lengthens
        // a name keeps every later record at the right offset.
        write_word(bytes, std::uint32_t(record.payload.size()));
        bytes += record.payload;
    }
    return bytes;
}

// Whether the record's payload begins with the name and its NUL.
bool named(const StreamRecord& record, const std::string& name)
{
    // Comparing name.size() + 1 characters includes the NUL that c_str supplies, so "QT-X" does
    // not match a payload that begins "QT-X-NO"; a payload shorter than that compares unequal.
    return record.payload.compare(0, name.size() + 1, name.c_str(), name.size() + 1) == 0;
}

// A copy of the stream with the object of that name renamed; references
// to it stay intact. Fails the test when no object has the name.
std::string renamed(const std::string& stream, const std::string& name, const std::string& new_name)
{
    std::vector<StreamRecord> records = read_stream(stream);
    int found = 0;
    for (StreamRecord& record : records)
        if (named(record, name)) {
            // Only the name's characters are replaced; the NUL and the rest of the payload stay.
            // Renaming to "" leaves the payload starting with the NUL, an empty name, and
            // "QT-X-NO" to "QT-X" shortens the payload by three bytes.
            record.payload.replace(0, name.size(), new_name);
            ++found;
        }
    // Exactly one object must carry the name; none or duplicates mark the test failed, though the
    // stream is still rewritten.
    EXPECT_EQ(found, 1) << name;
    return write_stream(records);
}

// A copy of the stream without the objects of that class.
std::string without_class(const std::string& stream, std::uint32_t class_id)
{
    std::vector<StreamRecord> records = read_stream(stream);
    // remove_if moves the kept records to the front and returns where the dropped ones begin.
    const auto dropped = std::remove_if(records.begin(), records.end(),
                                        [&](const StreamRecord& record) { return record.class_id == class_id; });
    // Reaching end() would mean no record had the class, so the change would test nothing.
    EXPECT_NE(dropped, records.end());
    records.erase(dropped, records.end());
    return write_stream(records);
}

// A front end over a copy of the interface folder, whose model a test changes.
class BrokenModelTest : public FrontEndFixture {
protected:
    // Set in the constructor so the flag is already in place when FrontEndFixture::SetUp runs.
    BrokenModelTest() { copy_interface = true; }

    void SetUp() override
    {
        FrontEndFixture::SetUp();
        model_path = data("interface/interface.vexlor");
        // Every case derives its change from these unmodified bytes, so the changes of earlier
        // cases never pile up.
        original = test::read_file(model_path);
        // Stops the test when the model could not be read or was empty, since every change below
        // needs its records.
        ASSERT_FALSE(original.empty());
    }

    std::string model_path;
    std::string original;
};

// What a renderable of the work list is: the GUI, the preview speeder or a
// model by its name.
std::string describe(Interface& front, const vlx::Renderable* renderable)
{
    // The GUI and the preview speeder are matched by address, other renderables by dynamic type;
    // "?" makes any other renderable show up in the failed comparison.
    if (renderable == &front.gui())
        return "GUI";
    // Converts the speeder to its Renderable base so the two addresses compared are of the same
    // type.
    if (renderable == static_cast<const vlx::Renderable*>(&front.preview_speeder()))
        return "speeder";
    if (const auto* model = dynamic_cast<const vlx::Model*>(renderable))
        return model->name();
    return "?";
}

bool has_dash_at_2(const std::string& name)
{
    return name.size() >= 3 && name[2] == '-';
}

TEST_F(FrontEndTest, TheSampleModelIsRoutedByClassAndName)
{
    // The model as the front end read it, loaded once more for the expectations.
    vlx::ObjectDatabase model;
    {
        // Loads the model a second time, independent of the front end, so the expected lists come
        // from the file rather than from the code under test.
        std::unique_ptr<vlx::Archive> archive = vlx::FileArchiveLocator("Interface\\").find("interface.vexlor");
        ASSERT_NE(archive, nullptr);
        model.load_content(*archive, nullptr);
    }
    // Starts with "GUI" because the work list is expected to hold the GUI before every model.
    std::vector<std::string> renderables{"GUI"};
    // Keyed by two-letter prefix: how many controllers and how many anchors each animation should
    // get.
    std::map<std::string, std::pair<std::size_t, std::size_t>> animations;   // controllers, anchors
    std::size_t credits_controllers = 0, credits_anchors = 0, free_controllers = 0;
    for (vlx::PersistentObject* object : model.objects()) {
        const std::string& name = object->name();
        if (dynamic_cast<vlx::Model*>(object)) {
            // Cylinder01 is left out of the work list because it becomes the backdrop, checked
            // below.
            if (name != "Cylinder01")
                renderables.push_back(name);
        } else if (auto* controller = dynamic_cast<vlx::TMController*>(object)) {
            // A controller with no object gets an empty target, which falls to the free
            // controllers.
            const std::string target = controller->object() ? controller->object()->name() : "";
            // A target such as "QT-PANEL", with '-' at index 2, counts for animation "QT"; targets
            // starting "CREDITS-" count for the credits; the rest go to the work list.
            if (has_dash_at_2(target))
                ++animations[target.substr(0, 2)].first;
            else if (target.rfind("CREDITS-", 0) == 0)
                ++credits_controllers;
            else
                ++free_controllers;
        } else if (typeid(*object) == typeid(vlx::Object3D)) {
            // The length is checked first, so compare never starts past the end of a short name;
            // "QT-X-NO" counts as an anchor of "QT".
            if (name.size() >= 5 && name.compare(2, 3, "-X-") == 0)
                ++animations[name.substr(0, 2)].second;
            else if (name.rfind("CREDITS-X-", 0) == 0)
                ++credits_anchors;
            else if (name == "DUMMYBOX")
                renderables.push_back("speeder");
        }
    }

    std::vector<std::string> drawn;
    for (const vlx::Renderable* renderable : front().work_list().renderables)
        drawn.push_back(describe(front(), renderable));
    EXPECT_EQ(drawn, renderables) << "the GUI first, then the models in stream order, the speeder at DUMMYBOX";
    ASSERT_NE(front().backdrop(), nullptr);
    EXPECT_EQ(front().backdrop()->name(), "Cylinder01");
    // Placed where the file puts them, also those no animation moves.
    for (const vlx::Renderable* renderable : front().work_list().renderables) {
        if (const auto* placed = dynamic_cast<const vlx::Model*>(renderable)) {
            EXPECT_FALSE(placed->is_stale()) << placed->name();
            EXPECT_EQ(placed->world_matrix.m[15], 1.0f) << placed->name();
        }
    }
    EXPECT_FALSE(front().backdrop()->is_stale());
    EXPECT_EQ(front().backdrop()->world_matrix.m[15], 1.0f);
    // Only controllers outside every animation and the credits should be driven by the work list.
    EXPECT_EQ(front().work_list().controllers.size(), free_controllers);

    // Each of the five screens must exist, match the model's counts and be non-empty, so a model
    // with no objects for a screen still fails.
    for (const char* screen : {"GT", "QT", "PS", "OP", "CD"}) {
        SCOPED_TRACE(screen);
        ASSERT_EQ(front().animations().count(screen), 1u);
        const InterfaceAnimation& animation = *front().animations().at(screen);
        EXPECT_EQ(animation.controllers().size(), animations[screen].first);
        EXPECT_EQ(animation.anchors().size(), animations[screen].second);
        EXPECT_GT(animation.controllers().size(), 0u);
        EXPECT_GT(animation.anchors().size(), 0u);
    }
    // Pinned to 38 as well as matched to the model, so a model that lost credits anchors fails
    // even though the counts would agree.
    EXPECT_EQ(front().credits().anchors().size(), 38u);
    EXPECT_EQ(front().credits().anchors().size(), credits_anchors);
    EXPECT_EQ(front().credits().controllers().size(), credits_controllers);
    EXPECT_GT(credits_controllers, 0u);

    ASSERT_NE(front().camera(), nullptr);
    // Construction links the model's camera into the environment and the GUI into the window; the
    // refusal tests check that both links go again.
    EXPECT_EQ(environment->camera, front().camera());
    EXPECT_EQ(game->context()._window->gui(), &front().gui());
    ASSERT_NE(front().preview_speeder().parent, nullptr);
    EXPECT_EQ(front().preview_speeder().parent->name(), "DUMMYBOX");
    EXPECT_TRUE(front().preview_speeder()._invisible) << "until the shop shows it";
}

TEST_F(FrontEndTest, AfterConstructionTheMainScreenIsEnteredOnceAndFadesIn)
{
    // The pause screen's id is formed from its high and low words as high << 32 | low.
    EXPECT_EQ(front().menus().size(), 24u);
    for (MenuId id : {MainMenu::id, (MenuId(FrontEnd::pause_menu_high) << 32) | FrontEnd::pause_menu_low})
        EXPECT_EQ(front().menus().count(id), 1u) << std::hex << id;
    for (const auto& entry : front().menus())
        EXPECT_EQ(entry.second->class_id(), entry.first);

    const RaceSetup& setup = front().race_setup();
    // All seven setup fields must start at zero.
    EXPECT_EQ(std::vector<std::int32_t>({setup.mode, setup.track, setup.laps, setup.opponents, setup.grid_slot,
                                         setup.spare, setup.difficulty}),
              std::vector<std::int32_t>(7, 0));

    Menu* main_menu = front().menus().at(MainMenu::id);
    EXPECT_EQ(front().current_menu(), main_menu);
    EXPECT_EQ(front().current_id(), MainMenu::id);
    // Counts the title widget in the GUI's list: 1 means shown once, neither missing nor attached
    // twice.
    const auto attached = [&] {
        const std::vector<GUIWidget*>& widgets = front().gui().widgets;
        return std::count(widgets.begin(), widgets.end(), &main_menu->title());
    };
    EXPECT_EQ(attached(), 1) << "shown";
    // Stays at 5 until the swap; the loop below waits for the state to change.
    EXPECT_EQ(front().transition_state(), 5);
    ASSERT_NE(front().pending_animation(), nullptr) << "its enter asked for its animation";
    EXPECT_EQ(front().pending_animation()->name(), "GT");

    // The swap waits for the first half of the screen's animation (0.5 s),
    // then the screen fades in; it was entered once: one animation, one sound.
    double swapped_at = -1.0;
    // Up to 200 frames; swapped_at becomes the time of the first frame that sees the state leave
    // 5.
    for (int n = 0; n < 200 && swapped_at < 0.0; ++n) {
        frame();
        if (front().transition_state() != 5)
            swapped_at = n * frame_seconds;
    }
    // The machine sees the end of the half two frames late: the animation
    // stops in one frame's update and marks the camera ready in the next.
    EXPECT_GE(swapped_at, 0.5);
    // The window allows the two-frame lag described above plus one frame of slack.
    EXPECT_LE(swapped_at, 0.5 + 3 * frame_seconds);
    // Runs the transition to its end so the sounds and widgets below are final.
    ASSERT_TRUE(step_until_idle());
    EXPECT_EQ(menu_sounds, std::vector<std::string>{"menu_in.wav"});
    EXPECT_EQ(attached(), 1) << "hidden and shown again at the swap";
    EXPECT_TRUE(front().gui().input_enabled());
}

TEST_F(BrokenModelTest, AModelWithoutARequiredObjectIsRefusedByName)
{
    struct Case {
        std::string missing;
        std::function<std::string(const std::string&)> change;
    };
    // The camera is removed by class, since its name is not what is checked; the other objects are
    // renamed so the stream still holds them under a name the front end does not look for.
    const std::vector<Case> cases = {
        {"camera", [](const std::string& s) { return without_class(s, vlx::Camera::kClassId); }},
        {"DUMMYBOX", [](const std::string& s) { return renamed(s, "DUMMYBOX", "DUMMYBOY"); }},
        {"LightSet:All Lights", [](const std::string& s) { return renamed(s, "LightSet:All Lights", "LightSet:Some"); }},
        {"Material:Material #40", [](const std::string& s) { return renamed(s, "Material:Material #40", "M40"); }},
        {"Material:STAT_IMG", [](const std::string& s) { return renamed(s, "Material:STAT_IMG", "STAT"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // Each case writes its own change of the original, so only one object is ever missing.
        test::write_file(model_path, c.change(original));
        try {
            build();
            ADD_FAILURE() << "built without " << c.missing;
        } catch (const std::runtime_error& error) {
            // The message names the object that was looked up, so each case proves which lookup
            // refused the model.
            EXPECT_EQ(std::string(error.what()), "Interface::Interface - interface.vexlor has no " + c.missing);
        }
        EXPECT_EQ(game->context()._window->gui(), nullptr) << "the window keeps no link to the GUI that went";
        EXPECT_EQ(environment->camera, nullptr) << "nor the environment to the model's camera";
    }

    // Without a file the front end fails before reading any object, with a message of its own.
    std::filesystem::remove(model_path);
    try {
        build();
        ADD_FAILURE() << "built without a model";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Interface::Interface - Could not find interface.vexlor");
    }

    // Every failure let go of what it held: a whole front end can still be built.
    test::write_file(model_path, original);
    ASSERT_NO_THROW(build());
    EXPECT_EQ(front().menus().size(), 24u);
}

// The front end has the screens its builder gives it, and no others; without
// a main screen among them it is refused.
TEST_F(FrontEndFixture, TheScreensAreTheOnesItsBuilderRegisters)
{
    std::vector<std::string> log;
    int calls = 0;
    bool main_gone = false;
    bool other_gone = false;
    // Formed like the pause id, with high word 1 and low word 2.
    constexpr MenuId other_id = 0x0000000100000002ull;
    // The builder checks it receives the front end's own GUI and font, and that the camera exists,
    // meaning the model was loaded before it ran.
    screens = [&](Interface& front, GUI& gui, vlx::Font& font) {
        ++calls;
        EXPECT_EQ(&gui, &front.gui());
        EXPECT_EQ(&font, &front.font());
        EXPECT_NE(front.camera(), nullptr) << "the model is loaded before the screens";
        // Created with new and handed to add_menu; the destroyed flags below show the front end
        // deletes them.
        auto* main_screen = new test::ProbeMenu(front, test::main_menu_id, "main", log);
        main_screen->destroyed = &main_gone;
        front.add_menu(main_screen);
        auto* other = new test::ProbeMenu(front, other_id, "other", log);
        other->destroyed = &other_gone;
        front.add_menu(other);
    };
    ASSERT_NO_THROW(build());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(front().menus().size(), 2u);
    ASSERT_NE(front().current_menu(), nullptr);
    EXPECT_EQ(front().current_menu()->class_id(), test::main_menu_id);
    // Only the main screen was entered, and only once.
    EXPECT_EQ(log, std::vector<std::string>{"main.enter"});
    // Destroying the front end must delete both registered screens.
    interface.reset();
    EXPECT_TRUE(main_gone && other_gone) << "the front end owns what was registered";

    struct Case {
        const char* name;
        Interface::ScreenBuilder builder;
        const char* error;
    };
    // A missing builder and a builder that registers no main screen give the same message; a
    // builder's own exception reaches the caller unchanged.
    const Case cases[] = {
        {"no builder", nullptr, "OMG! YOU KILLED QUELLARIOS!"},
        {"no main screen",
         [&](Interface& front, GUI&, vlx::Font&) { front.add_menu(new test::ProbeMenu(front, other_id, "o", log)); },
         "OMG! YOU KILLED QUELLARIOS!"},
        {"a screen that throws",
         [&](Interface& front, GUI&, vlx::Font&) {
             auto* main_screen = new test::ProbeMenu(front, test::main_menu_id, "main", log);
             main_screen->destroyed = &main_gone;
             front.add_menu(main_screen);
             throw std::runtime_error("screen failed");
         },
         "screen failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset each time, so the check after the loop speaks for the last case, the builder that
        // throws after registering a main screen.
        main_gone = false;
        screens = c.builder;
        try {
            build();
            ADD_FAILURE() << "built";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        // A failed build leaves no front end behind.
        EXPECT_EQ(interface, nullptr);
        EXPECT_EQ(game->context()._window->gui(), nullptr) << "the window keeps no link to the GUI that went";
    }
    EXPECT_TRUE(main_gone) << "a screen registered before the failure is not leaked";

    // Restores the builder that registers all 24 screens.
    screens = build_screens;
    ASSERT_NO_THROW(build());
    EXPECT_EQ(front().menus().size(), 24u);
}

// Names are measured before their prefixes are read: short names belong to
// no animation and never reach past their end.
TEST_F(BrokenModelTest, ShortObjectNamesAreRoutedByWhatTheyHold)
{
    struct Case {
        const char* object;
        const char* name;
        // Each field is a change from the counts of the unmodified model, measured first.
        int qt_controllers;     // change in the QT animation
        int qt_anchors;
        int free_controllers;   // change in the work list
        int credits_anchors;
    };
    const Case cases[] = {
        // the QT panel, which the QT controller moves
        {"QT-PANEL", "", -1, 0, +1, 0},
        {"QT-PANEL", "Q", -1, 0, +1, 0},
        {"QT-PANEL", "QT", -1, 0, +1, 0},
        {"QT-PANEL", "QT-", 0, 0, 0, 0},
        // an anchor of the QT panel
        {"QT-X-NO", "QT-X", 0, -1, 0, 0},
        {"QT-X-NO", "QT-X-", 0, 0, 0, 0},   // still an anchor, of an empty name
        {"QT-X-NO", "QT", 0, -1, 0, 0},
        // a credits anchor
        {"CREDITS-X-5", "CREDITS-X", 0, 0, 0, -1},
        {"CREDITS-X-5", "CREDITS-", 0, 0, 0, -1},
        {"CREDITS-X-5", "CRED", 0, 0, 0, -1},
    };

    // The unmodified model gives the baseline counts.
    build();
    const std::size_t qt_controllers = front().animations().at("QT")->controllers().size();
    const std::size_t qt_anchors = front().animations().at("QT")->anchors().size();
    const std::size_t free_controllers = front().work_list().controllers.size();
    const std::size_t credits_anchors = front().credits().anchors().size();
    interface.reset();

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " as \"" + c.name + "\"");
        test::write_file(model_path, renamed(original, c.object, c.name));
        ASSERT_NO_THROW(build());
        const InterfaceAnimation& qt = *front().animations().at("QT");
        EXPECT_EQ(int(qt.controllers().size()) - int(qt_controllers), c.qt_controllers);
        EXPECT_EQ(int(qt.anchors().size()) - int(qt_anchors), c.qt_anchors);
        EXPECT_EQ(int(front().work_list().controllers.size()) - int(free_controllers), c.free_controllers);
        EXPECT_EQ(int(front().credits().anchors().size()) - int(credits_anchors), c.credits_anchors);
        interface.reset();
    }
}

TEST_F(FrontEndTest, PicturesAndSoundsOutsideTheirTablesAreIgnored)
{
    vlx::Material& track_material = *front().track_picture_material();
    vlx::Material& end_material = *front().end_picture_material();
    const LoadingIndicator& indicator = LoadingIndicatorManager::instance().indicator();

    // Each valid index sets the material's diffuse and self-illumination textures and the loading
    // indicator's background.
    for (int i = 0; i < Interface::track_picture_count; ++i) {
        front().set_track_picture(i);
        EXPECT_EQ(track_material.diffuse_texture, &front().track_picture(i)) << i;
        EXPECT_EQ(track_material.self_illumination_texture, &front().track_picture(i)) << i;
        EXPECT_EQ(indicator.background_texture(), &front().track_picture(i)) << i;
    }
    for (int i = 0; i < Interface::end_picture_count; ++i) {
        front().set_end_picture(i);
        EXPECT_EQ(end_material.diffuse_texture, &front().end_picture(i)) << i;
        EXPECT_EQ(end_material.self_illumination_texture, &front().end_picture(i)) << i;
    }
    // Indices 6 and 8 are expected to be the last ones the loops above set, so every bad index
    // must leave both pictures and the background as they were.
    for (int bad : {-1, Interface::track_picture_count, 1000, INT_MIN, INT_MAX}) {
        front().set_track_picture(bad);
        // When bad equals the track count, the end count is used, so the end table is also probed
        // one past its end.
        front().set_end_picture(bad == Interface::track_picture_count ? Interface::end_picture_count : bad);
        EXPECT_EQ(track_material.diffuse_texture, &front().track_picture(6)) << bad;
        EXPECT_EQ(indicator.background_texture(), &front().track_picture(6)) << bad;
        EXPECT_EQ(end_material.diffuse_texture, &front().end_picture(8)) << bad;
    }

    menu_sounds.clear();
    // Runs from one below the table to one past it; only the valid indices should play, in table
    // order.
    for (int i = -1; i <= Interface::sound_count; ++i)
        front().play_sound(i);
    note_sounds();
    EXPECT_EQ(menu_sounds, std::vector<std::string>(test::menu_sound_files.begin(), test::menu_sound_files.end()));
}

TEST_F(FrontEndTest, TheRegistryKeepsTheFirstScreenOfAnId)
{
    std::vector<std::string> log;
    bool destroyed = false;
    auto* second = new test::ProbeMenu(front(), MainMenu::id, "second", log);
    second->destroyed = &destroyed;
    Menu* first = front().menus().at(MainMenu::id);
    // A second screen with an existing id is refused and deleted, and a null screen is ignored;
    // the registry keeps 24 entries.
    front().add_menu(second);
    front().add_menu(nullptr);
    EXPECT_EQ(front().menus().at(MainMenu::id), first);
    EXPECT_EQ(front().menus().size(), 24u);
    EXPECT_TRUE(destroyed) << "the refused screen is not kept, and not leaked";

    // An animation the model lacks is made once, empty, and kept.
    InterfaceAnimation& made = front().find_animation("ZZ");
    EXPECT_EQ(&front().find_animation("ZZ"), &made);
    EXPECT_TRUE(made.controllers().empty());
    // An animation the model has is returned as the registered one.
    EXPECT_EQ(&front().find_animation("QT"), front().animations().at("QT"));

    front().show_preview_speeder(true);
    EXPECT_FALSE(front().preview_speeder()._invisible);
    front().show_preview_speeder(false);
    EXPECT_TRUE(front().preview_speeder()._invisible);
}

// The last second of the credits at natural speed.
TEST_F(FrontEndTest, FinishingTheCreditsPlaysTheirLastSecond)
{
    InterfaceAnimation& credits = front().credits();
    // The credits must last more than a second for their last second to be played.
    const double end = credits.end_time();
    ASSERT_GT(end, 1.0);
    front().start_credits();
    EXPECT_TRUE(credits.is_running());
    front().finish_credits();
    // Runs half a second of frames after finishing; the credits should be at end - 0.5, give or
    // take one and a half frames.
    for (double t = 0.0; t < 0.5 - 1e-9; t += frame_seconds)
        frame();
    EXPECT_TRUE(credits.is_running());
    EXPECT_NEAR(credits.time(), end - 0.5, 1.5 * frame_seconds);
    // Thirty more frames are expected to pass the end, where the credits stop exactly on end_time.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FALSE(credits.is_running());
    EXPECT_DOUBLE_EQ(credits.time(), end);
}

}  // namespace
