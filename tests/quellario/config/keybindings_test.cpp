// The key-bindings file, the default bindings and the steering rebuild.

#include "quellario/config/configdatabase.h"
#include "quellario/config/keybindings.h"
#include "quellario/input/inputsystem.h"

#include "quellario/input/fakeinput.h"
#include "support/testsupport.h"
#include "support/unreadablefile.h"
#include "vexlor/gamefixture.h"
#include "vexlor/vectorstore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace {

struct Row {
    std::string device;
    std::string object;
    int type;
    float increase;
    float decrease;
};

// A bindings file whose every action names the given device, object and type.
std::string bindings_text(const std::string& device, const std::string& steering, int sensitivity = 3,
                          int inverse = 0, const std::string& object = "X Axis", int type = 0)
{
    std::string text =
        "typedef [key]={ string [Device Name]; string [Object Name]; integer [type];\n"
        "  float [increase speed]; float [decrease speed]; }\n";
    for (const auto& action : KeyBindings::actions) {
        std::string name(action.name);
        name.pop_back();
        // Signs as the game saves them: a roll to the left is a positive roll.
        bool negative = name == "yaw left" || name == "pitch down" || name == "roll right" || name == "strafe left";
        float sign = negative ? -1 : 1;
        text += "key [" + name + "]={ [Device Name]=\"" + device + "\"; [Object Name]=\"" + object +
                "\"; [type]=" + std::to_string(type) + "; [increase speed]=" + (sign < 0 ? "-1" : "1") +
                "; [decrease speed]=0; };\n";
    }
    text += "string [device name]=\"" + steering + "\"; integer [sensitivity]=" + std::to_string(sensitivity) +
            "; integer [inverse]=" + std::to_string(inverse) + ";\n";
    return text;
}

void read(KeyBindings& bindings, InputSystem& input, const std::string& text)
{
    std::vector<unsigned char> bytes = test::bytes_of(text);
    ConfigDatabase database;
    database.load(*test::reader(bytes));
    bindings.read(database, input);
}

class Bindings : public ::testing::Test {
protected:
    // Devices: 0 keyboard, 1 and 2 two pads of one name, 3 the mouse.
    Bindings()
    {
        test::FakeJoystick small;
        small.name = "Twin Pad";
        small.axis_count = 2;
        small.button_count = 2;
        test::FakeJoystick large = small;
        large.button_count = 6;
        backend.joysticks = {small, large};
        input = std::make_unique<InputSystem>(5, 16, backend);
    }

    test::FakeInputBackend backend;
    std::unique_ptr<InputSystem> input;
};

TEST_F(Bindings, MissingDevicesGetTheDefaults)
{
    KeyBindings bindings;
    read(bindings, *input, bindings_text("Gone Stick", "Gone Stick"));
    EXPECT_EQ(bindings._steering_device, 3);  // the first mouse
    EXPECT_EQ(bindings._sensitivity, 3);
    // 4 steering, 2 roll, 2 strafe, thrust and 16 buttons: every action bound once.
    ASSERT_EQ(input->binding_count(), 25);
    std::set<std::pair<int, int>> used;
    for (int i = 0; i < input->binding_count(); ++i) {
        const Binding& binding = input->binding(i);
        EXPECT_TRUE(input->is_valid(binding)) << i;
        if (i >= KeyBindings::STEERING_ACTIONS) {  // no two actions share a device object
            EXPECT_TRUE(used.insert({binding.device, binding.object}).second) << i;
        }
    }
    struct Expected {
        int index, device, object, type;
    } rows[] = {
        {4, 0, 'd', 1}, {5, 0, 'f', 1},  {6, 0, 'e', 1},  {7, 0, 'w', 1},   {8, 3, 0, 1},    {9, 0, ' ', 2},
        {10, 3, 1, 2},  {11, 0, 's', 2}, {12, 0, 27, 2},  {13, 0, '1', 2},  {17, 0, '5', 2}, {18, 0, 8, 2},
        {19, 0, 293, 2}, {23, 0, 286, 2}, {24, 0, 289, 2},  // wireframe: F8, as "w" strafes
    };
    for (const Expected& row : rows) {
        const Binding& binding = input->binding(row.index);
        EXPECT_EQ(binding.device, row.device) << row.index;
        EXPECT_EQ(binding.object, row.object) << row.index;
        EXPECT_EQ(binding.type, row.type) << row.index;
    }
}

TEST_F(Bindings, ObjectsAreFoundOnTheFirstDeviceThatHasThem)
{
    KeyBindings bindings;
    read(bindings, *input, bindings_text("Twin Pad", "Twin Pad", 2, 0, "Button 4", 2));
    // Only the second pad has a fifth button.
    const Binding& booster = input->binding(KeyBindings::AXIS_ACTIONS);
    EXPECT_EQ(booster.device, 2);
    EXPECT_EQ(booster.object, 4);

    input->clear_bindings();
    read(bindings, *input, bindings_text("Twin Pad", "Twin Pad", 2, 0, "Y Axis", 0));
    EXPECT_EQ(input->binding(4).device, 1);  // an axis name binds the axis
    EXPECT_EQ(input->binding(4).object, 1);
    EXPECT_EQ(bindings._steering_device, 1);
}

// A type that reads a button, naming an axis (or the reverse), finds nothing:
// the axis's index is never taken for a button's. The action gets its default.
TEST_F(Bindings, ObjectOfTheWrongKindForTheTypeIsNotBound)
{
    KeyBindings bindings;
    read(bindings, *input, bindings_text("Twin Pad", "Twin Pad", 2, 0, "Y Axis", 2));
    const Binding& booster = input->binding(KeyBindings::AXIS_ACTIONS);
    EXPECT_EQ(booster.device, 0) << "the keyboard default, not the pad's axis 1 as a button";
    EXPECT_EQ(booster.object, ' ');

    input->clear_bindings();
    read(bindings, *input, bindings_text("Twin Pad", "Twin Pad", 2, 0, "Button 1", 0));
    EXPECT_EQ(input->binding(4).device, 0) << "roll: the keyboard default, not button 1 as an axis";
}

TEST_F(Bindings, SteeringRebuildSigns)
{
    const float s = 4;
    struct Case {
        bool keyboard;
        bool inverse;
        // yaw 1, yaw 2, pitch 1, pitch 2: object, increase, decrease
        int objects[4];
        float increases[4];
        float decreases[4];
    } cases[] = {
        {true, false, {275, 276, 274, 273}, {s, -s, s, -s}, {-s, s, -s, s}},
        {true, true, {275, 276, 274, 273}, {s, -s, -s, s}, {-s, s, s, -s}},
        {false, false, {0, 0, 1, 1}, {s, 0, s, 0}, {-s, 0, -s, 0}},
        {false, true, {0, 0, 1, 1}, {s, 0, -s, 0}, {-s, 0, s, 0}},
    };
    for (const Case& c : cases) {
        input->clear_bindings();
        KeyBindings bindings;
        read(bindings, *input, bindings_text("Gone", c.keyboard ? "Keyboard" : "Mouse", 4, c.inverse));
        int device = c.keyboard ? 0 : 3;
        for (int i = 0; i < 4; ++i) {
            const Binding& binding = input->binding(i);
            EXPECT_EQ(binding.device, device);
            EXPECT_EQ(binding.type, c.keyboard ? 1 : 0);
            EXPECT_EQ(binding.object, c.objects[i]) << i;
            EXPECT_EQ(binding.increase, c.increases[i]) << i << " inverse " << c.inverse;
            EXPECT_EQ(binding.decrease, c.decreases[i]) << i << " inverse " << c.inverse;
        }
    }
}

TEST_F(Bindings, WriteStoresBindingsUnderTheirActions)
{
    const std::string file = bindings_text("Gone", "Keyboard", 5);
    std::vector<unsigned char> bytes = test::bytes_of(file);
    ConfigDatabase database;
    database.load(*test::reader(bytes));
    KeyBindings bindings;
    bindings.read(database, *input);
    // An axis driving a button names no action: it is left out, not fatal.
    input->add_binding({false, Binding::axis_to_button, 1, 0, 3, 0.5f, 0.2f});
    bindings._inverse = true;
    bindings.write(database, *input);

    ConfigDatabase again;
    std::vector<unsigned char> written = test::bytes_of(database.to_text());
    again.load(*test::reader(written));
    std::string text;
    float speed = 0;
    again.get_float("yaw right.increase speed", speed);  // the first yaw binding: the Right key, increase s
    EXPECT_EQ(speed, 5.0f);
    again.get_float("yaw left.increase speed", speed);
    EXPECT_EQ(speed, -5.0f);
    again.get_float("pitch up.increase speed", speed);  // inverted: a negative pitch speed is "up"
    EXPECT_EQ(speed, -5.0f);
    again.get_string("booster.Object Name", text);
    EXPECT_EQ(text, "space");
    again.get_string("thrust.Device Name", text);
    EXPECT_EQ(text, "Mouse");
    std::int32_t value = 0;
    again.get_integer("inverse", value);
    EXPECT_EQ(value, 1);
    again.get_string("device name", text);
    EXPECT_EQ(text, "Keyboard");

    // Reading the written file gives the same bindings back.
    InputSystem reread(5, 16, backend);
    KeyBindings other;
    other.read(again, reread);
    ASSERT_EQ(reread.binding_count(), 25);
    for (int i = 4; i < 25; ++i) {  // by name: the fake keyboard names few keys apart
        const Binding& before = input->binding(i);
        const Binding& after = reread.binding(i);
        EXPECT_EQ(after.device, before.device) << i;
        EXPECT_EQ(reread.device(after.device).button_name(after.object),
                  input->device(before.device).button_name(before.object)) << i;
        EXPECT_EQ(after.type, before.type) << i;
        EXPECT_EQ(after.increase, before.increase) << i;
    }
}

class BindingsFile : public test::GameFixture {};

TEST_F(BindingsFile, LoadAndSaveThroughThePerUserDirectory)
{
    test::FakeInputBackend backend;
    InputSystem input(5, 16, backend);
    KeyBindings bindings;
    try {
        bindings.load_bindings(input, "Common\\");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot open Bindings.txt");
    }
    EXPECT_FALSE(bindings.save_bindings(input, "Common\\"));

    test::make_dirs(data("common"));
    test::make_dirs(user("Common"));
    test::write_file(data("common/bindings.txt"), bindings_text("Keyboard", "Mouse", 2, 0, "q", 2));
    bindings.load_bindings(input, "Common\\");
    bindings._sensitivity = 7;
    ASSERT_TRUE(bindings.save_bindings(input, "Common\\"));
    InputSystem again(5, 16, backend);
    KeyBindings reloaded;
    reloaded.load_bindings(again, "Common\\");
    EXPECT_EQ(reloaded._sensitivity, 7);
    EXPECT_EQ(reloaded._steering_device, 1);
}

// A file that fails half-way adds no binding: the shipped file read after a
// damaged player's copy must not find half a set before it.
TEST_F(BindingsFile, DamagedPlayersCopyIsKeptAsideAndNothingHalfRead)
{
    test::FakeInputBackend backend;
    test::make_dirs(data("common"));
    test::make_dirs(user("Common"));
    test::write_file(data("common/bindings.txt"), bindings_text("Keyboard", "Mouse", 4));
    const std::string full = bindings_text("Keyboard", "Keyboard", 9);
    const std::string cut = full.substr(0, full.find("key [cooler]"));  // the first actions only

    InputSystem direct(5, 16, backend);
    KeyBindings bindings;
    EXPECT_THROW(read(bindings, direct, cut), std::runtime_error);
    EXPECT_EQ(direct.binding_count(), 0);

    test::write_file(user("Common/Bindings.txt"), cut);
    InputSystem input(5, 16, backend);
    bindings.load_bindings(input, "Common\\");
    EXPECT_EQ(input.binding_count(), 25);
    EXPECT_EQ(bindings._sensitivity, 4);
    EXPECT_EQ(test::read_file(user("Common/Bindings.txt.damaged")), cut);
    EXPECT_NE(test::read_file(user("log.txt")).find("Bindings.txt damaged, kept as Bindings.txt.damaged"),
              std::string::npos);
}

// A directory or a device in the player's copy's place gives way to the
// shipped file as a damaged copy does.
TEST_F(BindingsFile, UnreadablePlayersCopyIsKeptAsideAndTheShippedFileRead)
{
    test::FakeInputBackend backend;
    test::make_dirs(data("common"));
    test::make_dirs(user("Common"));
    test::write_file(data("common/bindings.txt"), bindings_text("Keyboard", "Mouse", 4));
    const std::string copy = user("Common/Bindings.txt");
    for (test::Unreadable kind : {test::Unreadable::directory, test::Unreadable::zero_device}) {
        SCOPED_TRACE(test::unreadable_reason(kind));
        std::filesystem::remove_all(copy + ".damaged");
        test::make_unreadable(copy, kind);
        const std::string player_file = test::describe_node(copy);
        InputSystem input(5, 16, backend);
        KeyBindings bindings;
        ASSERT_NO_THROW(bindings.load_bindings(input, "Common\\"));
        EXPECT_EQ(input.binding_count(), 25);
        EXPECT_EQ(bindings._sensitivity, 4);
        EXPECT_EQ(test::describe_node(copy + ".damaged"), player_file);
        EXPECT_NE(test::read_file(user("log.txt"))
                      .find("Bindings.txt can't be read (" + test::unreadable_reason(kind) +
                            "), kept as Bindings.txt.damaged"),
                  std::string::npos);
    }
}

// The player's copy damaged while the game runs is set aside and said at
// the next save, which then starts from the shipped file; a save that
// can't be written is said.
TEST_F(BindingsFile, SaveKeepsACopyDamagedSinceTheStartAsideAndSaysWhatFailed)
{
    test::FakeInputBackend backend;
    test::make_dirs(data("common"));
    test::make_dirs(user("Common"));
    test::write_file(data("common/bindings.txt"), bindings_text("Keyboard", "Mouse", 4));
    const std::string copy = user("Common/Bindings.txt");
    test::write_file(copy, bindings_text("Keyboard", "Mouse", 9));
    InputSystem input(5, 16, backend);
    KeyBindings bindings;
    bindings.load_bindings(input, "Common\\");
    ASSERT_EQ(bindings._sensitivity, 9);
    test::write_file(copy, "key [yaw left]={ garbage \x01");

    testing::internal::CaptureStderr();
    bool saved = false;
    EXPECT_NO_THROW(saved = bindings.save_bindings(input, "Common\\"));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saved);
    const std::string said = "Common/Bindings.txt damaged, kept as Bindings.txt.damaged";
    EXPECT_NE(printed.find(said), std::string::npos) << printed;
    EXPECT_NE(test::read_file(user("log.txt")).find(said), std::string::npos);
    EXPECT_EQ(test::read_file(copy + ".damaged"), "key [yaw left]={ garbage \x01");
    EXPECT_NE(test::read_file(copy).find("[sensitivity]=9;"), std::string::npos) << test::read_file(copy);

    std::filesystem::remove_all(user("Common"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bindings.save_bindings(input, "Common\\"));
    printed = testing::internal::GetCapturedStderr();
    const std::string failed =
        "Quellarios: the key bindings could not be saved to Common/Bindings.txt: No such file or directory";
    EXPECT_NE(printed.find(failed), std::string::npos) << printed;
    EXPECT_NE(test::read_file(user("log.txt")).find(failed), std::string::npos);
}

}  // namespace
