#pragma once
// A scripted InputBackend: tests set key states, mouse motion and joysticks,
// then poll the real devices over it. Nothing here allocates per poll, so the
// benchmark can count heap allocations through it.

#include "quellario/input/inputdevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test {

// One scripted joystick. As with SDL, the adapters see the positions as they
// were at the last update_joysticks (or at the open).
struct FakeJoystick {
    std::string name = "Fake Pad";
    bool openable = true;
    int axis_count = 0;
    int button_count = 0;
    int hat_count = 0;
    std::array<std::int16_t, 8> axes{};
    std::array<bool, 32> buttons{};
    std::array<std::uint8_t, 4> hats{};
};

class FakeInputBackend : public InputBackend {
public:
    std::array<std::uint8_t, KeyboardInputDevice::key_count> keys{};  // 1 down, as SDL reports
    int key_count = KeyboardInputDevice::key_count;                   // length SDL reports
    std::vector<FakeJoystick> joysticks;  // set before the devices are made; not resized afterwards
    int mouse_x = 0;                       // motion waiting for the next read
    int mouse_y = 0;
    std::uint8_t mouse_mask = 0;

    int pumps = 0;
    int joystick_updates = 0;
    int mouse_reads = 0;
    std::vector<std::string> calls;  // subsystem start and stop, joystick open and close

    void move_mouse(int dx, int dy)
    {
        mouse_x += dx;
        mouse_y += dy;
    }

    void pump_events() override { ++pumps; }

    const std::uint8_t* key_state(int& count) override
    {
        count = key_count;
        return keys.data();
    }

    std::string key_name(int key) override
    {
        // SDL's names: letters and punctuation are the character itself.
        if (key > 32 && key < 127)
            return std::string(1, static_cast<char>(key));
        if (key == 32)
            return "space";
        return "unknown key";
    }

    std::uint8_t relative_mouse_state(int& x, int& y) override
    {
        ++mouse_reads;
        x = mouse_x;
        y = mouse_y;
        mouse_x = 0;
        mouse_y = 0;
        return mouse_mask;
    }

    void init_joysticks() override { calls.push_back("init"); }
    void quit_joysticks() override { calls.push_back("quit"); }
    int joystick_count() override { return static_cast<int>(joysticks.size()); }

    std::string joystick_name(int index) override
    {
        return index >= 0 && index < joystick_count() ? joysticks[static_cast<std::size_t>(index)].name : "";
    }

    std::unique_ptr<JoystickAdapter> open_joystick(int index) override
    {
        if (index < 0 || index >= joystick_count() || !joysticks[static_cast<std::size_t>(index)].openable)
            return nullptr;
        calls.push_back("open " + std::to_string(index));
        if (static_cast<std::size_t>(index) < _latched.size())
            latch(static_cast<std::size_t>(index));
        return std::make_unique<Adapter>(*this, index);
    }

    void update_joysticks() override
    {
        ++joystick_updates;
        for (std::size_t i = 0; i < joysticks.size() && i < _latched.size(); ++i)
            latch(i);
    }

private:
    struct Latched {
        std::array<std::int16_t, 8> axes{};
        std::array<bool, 32> buttons{};
        std::array<std::uint8_t, 4> hats{};
    };

    void latch(std::size_t i)
    {
        _latched[i].axes = joysticks[i].axes;
        _latched[i].buttons = joysticks[i].buttons;
        _latched[i].hats = joysticks[i].hats;
    }


    class Adapter : public JoystickAdapter {
    public:
        Adapter(FakeInputBackend& backend, int index) : _backend(backend), _index(index) {}
        ~Adapter() override { _backend.calls.push_back("close " + std::to_string(_index)); }
        int axis_count() const override { return pad().axis_count; }
        int button_count() const override { return pad().button_count; }
        int hat_count() const override { return pad().hat_count; }
        std::int16_t axis(int i) const override { return seen().axes.at(static_cast<std::size_t>(i)); }
        bool button(int i) const override { return seen().buttons.at(static_cast<std::size_t>(i)); }
        std::uint8_t hat(int i) const override { return seen().hats.at(static_cast<std::size_t>(i)); }

    private:
        const FakeJoystick& pad() const { return _backend.joysticks[static_cast<std::size_t>(_index)]; }
        const Latched& seen() const { return _backend._latched.at(static_cast<std::size_t>(_index)); }
        FakeInputBackend& _backend;
        int _index;
    };

    std::array<Latched, 4> _latched{};
};

}  // namespace test
