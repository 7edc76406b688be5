#pragma once
// ScriptDriver: plays a play script inside the game's own loops. The
// scripted front end calls it on the main thread between frames: once per
// menu frame before the front end's update, once per race frame (and per
// frame of the network race's wait), after a menu frame is drawn, and when
// a race goes. It acts as a player through the front end's event handling
// (clicks and keys as SDL events at the widgets' window pixels), holds the
// race's mouse buttons through the scripted input, and notes frame times
// and named moments.
//
// A step that does not come within its bound, or cannot be done, ends the
// run: the driver prints which step failed and posts SDL's quit event, which
// ends a race and then the front end's loop as a closed window would.

#include "playscript.h"

#include <SDL/SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GUIButton;
class GUIRollBox;
class Interface;
class Menu;
class Race;

namespace vlx {
class RenderDevice;
}  // namespace vlx

class ScriptDriver {
public:
    // directory: where relative file names of the script lead; timings_file:
    // what finish writes; every bound is multiplied by wait_scale.
    ScriptDriver(std::vector<ScriptStep> steps, std::string directory, std::string timings_file,
                 double wait_scale);

    // ---- the hooks of the scripted front end ---------------------------------
    void menu_frame(Interface& front_end);
    void race_frame(Interface& front_end, Race& race);
    void race_started(bool started);
    void frame_drawn(vlx::RenderDevice& device);

    // The mouse buttons the race's input reads (bit 0 thrust, bit 1 attach):
    // held only while a race step drives.
    std::uint8_t mouse_buttons() const { return _driving && _racing ? _mouse_buttons : 0; }

    // After the game's run returned its status: reports what was left
    // undone, prints and writes the timings; answers the program's status
    // (non-zero when the run or the script failed).
    int finish(int run_status);

    bool failed() const { return _failed; }
    bool complete() const { return _index >= _steps.size(); }

private:
    using Clock = std::chrono::steady_clock;
    enum class Outcome { waiting, done, acted, failed };

    void run_steps(Interface& front_end, bool in_race);
    Outcome attempt(const ScriptStep& step, Interface& front_end, bool in_race, std::string& why);
    Outcome wait_screen(const ScriptStep& step, Interface& front_end, std::string& why);
    Outcome press(const ScriptStep& step, Interface& front_end, std::string& why);
    Outcome type(const ScriptStep& step, Interface& front_end, std::string& why);
    Outcome roll(const ScriptStep& step, Interface& front_end, std::string& why);
    Outcome show_item(const ScriptStep& step, Interface& front_end, std::string& why);
    Outcome screenshot(const ScriptStep& step, Interface& front_end, std::string& why);
    Outcome write_results(const ScriptStep& step, Interface& front_end, std::string& why);

    // Clicks the button as a player would; false (with why) when it cannot be hit.
    bool click(Interface& front_end, GUIButton& button, std::string& why);
    void send_key(Interface& front_end, SDLKey key, int modifiers);
    // Moves the pointer off the screen's widgets, so a screenshot shows them
    // uncovered; it stays where it is when a widget stands at the rest place.
    void rest_pointer(Interface& front_end);
    void fail(const ScriptStep* step, const std::string& why);
    void note_frame(std::vector<double>& times, Clock::time_point& last, bool counted);
    std::string path_of(const std::string& name) const;
    double now() const;

    std::vector<ScriptStep> _steps;
    std::string _directory;
    std::string _timings_file;
    double _wait_scale;

    std::size_t _index = 0;
    bool _step_begun = false;
    Clock::time_point _step_start;
    bool _failed = false;
    bool _focus_given = false;

    // Per step.
    GUIRollBox* _roll = nullptr;
    const Menu* _roll_screen = nullptr;
    int _roll_steps = 0;
    int _races_at_step = 0;
    std::string _shot_path;
    bool _shot_taken = false;

    // The race.
    bool _driving = false;
    bool _in_race = false;
    bool _racing = false;
    int _races_ended = 0;
    long _race_frame = 0;
    std::uint8_t _mouse_buttons = 0;

    // Timings: frame lengths in seconds, named moments on the steady clock.
    Clock::time_point _start = Clock::now();
    std::vector<double> _menu_frames;
    std::vector<double> _race_frames;
    Clock::time_point _last_menu_frame;
    Clock::time_point _last_race_frame;
    bool _menu_frame_before = false;
    bool _race_frame_before = false;
    std::vector<std::pair<std::string, double>> _marks;
};
