#pragma once
// The scripted keyboard of the race tests: the fake backend with SDL's names
// for the keys the race's bindings use beyond the printable ones, so that
// the sample "Bindings.txt" binds escape, backspace and the function keys.

#include "../input/fakeinput.h"

#include <cstddef>
#include <string>

namespace test {

// SDL's key numbers.
enum RaceKey : int {
    key_backspace = 8,
    key_escape = 27,
    key_f1 = 282,   // to f12 at 293
};

class RaceInputBackend : public FakeInputBackend {
public:
    std::string key_name(int key) override
    {
        if (key == key_backspace)
            return "backspace";
        if (key == key_escape)
            return "escape";
        if (key >= key_f1 && key < key_f1 + 12)
            return "f" + std::to_string(key - key_f1 + 1);
        return FakeInputBackend::key_name(key);
    }
    void press(int key, bool down) { keys[static_cast<std::size_t>(key)] = down ? 1 : 0; }
};

}  // namespace test
