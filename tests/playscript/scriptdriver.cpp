/*
 * Runs a parsed play script inside the game one step at a time, driven from the front end's frame
 * hooks. menu_frame and race_frame record frame lengths and call run_steps, which tries the
 * current step through attempt. A done step lets the next one start in the same frame, an acted
 * step (a click or keys sent) ends that frame's work, and a waiting step is tried again next frame
 * until its bound, scaled by _wait_scale, runs out. Per-step state is reset when a step begins;
 * roll and screenshot keep their progress there across frames, and frame_drawn completes a
 * screenshot once a frame is drawn. fail reports the first failure and pushes SDL_QUIT, and finish
 * writes the marks and frame timings and picks the exit status.
 */
#include "scriptdriver.h"

#include "gui/gamewindowprobe.h"
#include "quellario/gui/anchortable.h"
#include "quellario/gui/guibutton.h"
#include "quellario/gui/guieditbox.h"
#include "quellario/gui/guilistbox.h"
#include "quellario/gui/guirollbox.h"
#include "quellario/gui/interface.h"
#include "quellario/gui/interfaceanimation.h"
#include "quellario/gui/menu.h"
#include "quellario/race/race.h"
#include "quellario/speeder/speedercontroller.h"
#include "screenwidgets.h"
#include "vexlor/renderdevice.h"
#include "vexlor/sprite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The constructor reserves the frame vectors to this size and note_frame stops adding at capacity,
// so they never grow.
constexpr std::size_t frame_capacity = 200000;   // frame lengths kept; later ones are not counted
// While the speeder is thrown off, attach is released on frames where _race_frame is a multiple of
// this: 10, 20, 30 and so on.
constexpr long attach_release_period = 10;       // race frames: thrown off, attach is let go on every tenth
// Where the pointer rests for a screenshot (GUI units, y down): the upper
// right, right of every screen's title, where no screen puts a widget.
constexpr GUIPoint rest_point{0.45f, -0.62f};

// The key and modifiers that give the character (the parser admits no other).
std::pair<SDLKey, int> key_of(char c)
{
    // Letters of either case map to the same unshifted letter key; type() then expects the edit
    // box to show the text in capitals.
    if (c >= 'A' && c <= 'Z')
        return {SDLKey(SDLK_a + (c - 'A')), KMOD_NONE};
    if (c >= 'a' && c <= 'z')
        return {SDLKey(SDLK_a + (c - 'a')), KMOD_NONE};
    if (c >= '0' && c <= '9')
        return {SDLKey(SDLK_0 + (c - '0')), KMOD_NONE};
    switch (c) {
    case ' ':
        return {SDLK_SPACE, KMOD_NONE};
    case '.':
        return {SDLK_PERIOD, KMOD_NONE};
    case '-':
        return {SDLK_MINUS, KMOD_NONE};
    case '/':
        return {SDLK_SLASH, KMOD_NONE};
    case ':':
        // ':' goes as shift+semicolon, '?' as shift+slash and '!' as shift+1, as on a US layout.
        return {SDLK_SEMICOLON, KMOD_LSHIFT};
    case '?':
        return {SDLK_SLASH, KMOD_LSHIFT};
    default:
        // Only '!' is left of the parser's typeable set; any other character would also come out
        // as shift+1.
        return {SDLK_1, KMOD_LSHIFT};   // '!'
    }
}

std::string upper(std::string text)
{
    // toupper gets the byte as unsigned char, because a negative char would be outside its range.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The screen has come in: no switch under way, its animation played out,
// the GUI taking input.
bool settled(Interface& front_end)
{
    const InterfaceAnimation* running = front_end.running_animation();
    // All five must hold: a current menu, no transition, no animation running or pending, and GUI
    // input on.
    return front_end.current_menu() && front_end.transition_idle() && !(running && running->is_running()) &&
           !front_end.pending_animation() && front_end.gui().input_enabled();
}

std::string title_of(const Menu* screen)
{
    // A null screen reads "no screen", and failure reasons then show that.
    return screen ? const_cast<Menu*>(screen)->title().text().text : std::string("no screen");
}

// Whether the screen takes a step's input now; if not, why names the screen
// that is still changing.
bool ready_for_input(Interface& front_end, std::string& why)
{
    if (settled(front_end))
        return true;
    why = "the screen " + title_of(front_end.current_menu()) + " is still changing";
    return false;
}

bool window_size(int& width, int& height)
{
    // This is SDL 1.2's current video surface, which is null until a video mode is set.
    const SDL_Surface* surface = SDL_GetVideoSurface();
    if (!surface)
        return false;
    width = surface->w;
    height = surface->h;
    return true;
}

void write_whole(const std::string& path, const std::string& content)
{
    // Writes beside the target and then renames, so anyone polling for path, such as a wait_file
    // step in another game, finds it only with its full content.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::rename(temporary.c_str(), path.c_str());
}

// The device's screenshot (uncompressed TGA, rows from the bottom, BGR) as
// a PNG for people and file viewers.
bool tga_to_png(const std::string& tga, const std::string& png)
{
    std::ifstream in(tga, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Accepts only the plain case: an 18-byte header, image type 2 (uncompressed true colour) and
    // 24 bits per pixel in byte 16.
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 24)
        return false;
    test::WindowShot shot;
    // Width and height are little-endian 16-bit fields.
    shot.width = bytes[12] | bytes[13] << 8;
    shot.height = bytes[14] | bytes[15] << 8;
    const std::size_t row = std::size_t(shot.width) * 3;
    // The file must hold every row after the header; a short file gives false.
    if (shot.width <= 0 || shot.height <= 0 || bytes.size() < 18 + row * std::size_t(shot.height))
        return false;
    shot.rgb.resize(row * std::size_t(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        // TGA rows run from the bottom, so output row 0 takes file row height - 1, which is row
        // 599 of a 600-row image.
        const std::uint8_t* from = bytes.data() + 18 + row * std::size_t(shot.height - 1 - y);
        std::uint8_t* to = shot.rgb.data() + row * std::size_t(y);
        for (int x = 0; x < shot.width; ++x) {
            // Each pixel's bytes are swapped from BGR to RGB.
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return test::save_png(shot, png);
}

void percentiles(std::vector<double> times, double& median, double& p95)
{
    median = p95 = 0.0;
    if (times.empty())
        return;
    // Sorts its own copy. For 4 times the median is index 2, the upper of the middle pair; the
    // 95th percentile is index floor(0.95 n) capped at n - 1, which is index 95 of 100 and index 9
    // of 10.
    std::sort(times.begin(), times.end());
    median = times[times.size() / 2];
    p95 = times[std::min(times.size() - 1, std::size_t(double(times.size()) * 0.95))];
}

}  // namespace

ScriptDriver::ScriptDriver(std::vector<ScriptStep> steps, std::string directory, std::string timings_file,
                           double wait_scale)
    : _steps(std::move(steps)), _directory(std::move(directory)), _timings_file(std::move(timings_file)),
      _wait_scale(wait_scale)
{
    _menu_frames.reserve(frame_capacity);
    _race_frames.reserve(frame_capacity);
}

double ScriptDriver::now() const
{
    // Seconds since _start, as printed in progress lines and failure reports.
    return std::chrono::duration<double>(Clock::now() - _start).count();
}

std::string ScriptDriver::path_of(const std::string& name) const
{
    // A name starting with '/' is used as it is; any other name, such as shots/a.png, becomes
    // <directory>/shots/a.png.
    return !name.empty() && name[0] == '/' ? name : _directory + "/" + name;
}

void ScriptDriver::note_frame(std::vector<double>& times, Clock::time_point& last, bool counted)
{
    const Clock::time_point t = Clock::now();
    // The interval since the previous frame is kept only when that frame was of the same kind and
    // there is room left; last moves on either way.
    if (counted && times.size() < times.capacity())
        times.push_back(std::chrono::duration<double>(t - last).count());
    last = t;
}

void ScriptDriver::menu_frame(Interface& front_end)
{
    // A menu frame that comes right after a race frame is not counted, since its interval spans
    // the switch.
    note_frame(_menu_frames, _last_menu_frame, _menu_frame_before);
    _menu_frame_before = true;
    _race_frame_before = false;
    // The first menu frame after race frames closes the race; a race step waits to see
    // _races_ended grow.
    if (_in_race) {
        _in_race = false;
        _racing = false;
        ++_races_ended;
    }
    if (!_focus_given) {
        // The window is the player's: two games on one display would
        // otherwise take the keyboard focus from each other.
        SDL_Event focus{};
        focus.type = SDL_ACTIVEEVENT;
        focus.active.gain = 1;
        focus.active.state = SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS | SDL_APPACTIVE;
        // The qualified call runs Interface's own handler and bypasses any override in a derived
        // front end; the focus event is sent once.
        front_end.Interface::handle_event(focus);
        _focus_given = true;
    }
    run_steps(front_end, false);
}

void ScriptDriver::race_frame(Interface& front_end, Race& race)
{
    // A race frame counts only when the frame before it was a race frame and race_started reported
    // the race as running.
    note_frame(_race_frames, _last_race_frame, _race_frame_before && _racing);
    _race_frame_before = true;
    _menu_frame_before = false;
    if (!_in_race) {
        _in_race = true;
        // _race_frame counts from 1 within each race.
        _race_frame = 0;
    }
    ++_race_frame;
    // Thrust on every other pair of frames, the attach button held, let go
    // now and then while the speeder is thrown off its track.
    const bool thrown_off = !race._controllers.empty() && !race._controllers.front()->_attached;
    const bool attach = !(thrown_off && _race_frame % attach_release_period == 0);
    // Thrust is on when _race_frame / 2 is even, which gives on, off, off, on, on, off, off for
    // frames 1 to 7.
    const bool thrust = (_race_frame / 2) % 2 == 0;
    // Bit 1 is thrust and bit 2 is attach.
    _mouse_buttons = std::uint8_t((thrust ? 1 : 0) | (attach ? 2 : 0));
    // During a race only race, file and mark steps advance; screen steps wait.
    run_steps(front_end, true);
}

void ScriptDriver::race_started(bool started)
{
    // Marks only a change from not running to running, in seconds since Clock's epoch, the same
    // base that mark steps use.
    if (started && !_racing)
        _marks.emplace_back("race_running", std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    _racing = started;
}

void ScriptDriver::frame_drawn(vlx::RenderDevice& device)
{
    // Works only while a screenshot step has set a path and has not yet had its frame; run_steps
    // clears both when a step begins.
    if (_shot_path.empty() || _shot_taken)
        return;
    const std::string tga = _shot_path + ".tga";
    device.save_screenshot(tga);
    const bool written = tga_to_png(tga, _shot_path);
    std::remove(tga.c_str());
    // A failed conversion fails the current step; _shot_taken is set anyway, so the shot is not
    // tried again.
    if (!written && _index < _steps.size())
        fail(&_steps[_index], "could not write " + _shot_path);
    _shot_taken = true;
}

void ScriptDriver::run_steps(Interface& front_end, bool in_race)
{
    // Stops at the first failure or once every step has run; later calls then do nothing.
    while (!_failed && _index < _steps.size()) {
        const ScriptStep& step = _steps[_index];
        // State is reset when a step is first tried, so a roll or screenshot left part-done by the
        // step before cannot carry over.
        if (!_step_begun) {
            _step_begun = true;
            _step_start = Clock::now();
            _roll = nullptr;
            _roll_screen = nullptr;
            _roll_steps = 0;
            // The race step compares _races_ended with this snapshot, so only a race that ends
            // after the step began counts.
            _races_at_step = _races_ended;
            _shot_path.clear();
            _shot_taken = false;
        }
        std::string why;
        const Outcome outcome = attempt(step, front_end, in_race, why);
        if (outcome == Outcome::failed) {
            fail(&step, why);
            return;
        }
        if (outcome == Outcome::waiting) {
            const double waited = std::chrono::duration<double>(Clock::now() - _step_start).count();
            // Example: with a bound of 2 and a scale of 1.5, the step fails once it has waited
            // more than 3 s since its first try, and the last reason from attempt ends the report.
            if (waited > step.seconds * _wait_scale)
                fail(&step, "not within " + std::to_string(step.seconds * _wait_scale) + " s: " + why);
            return;
        }
        // Tests search for this progress line, "[play] <time> s  line N: <source>".
        std::printf("[play] %8.2f s  line %d: %s\n", now(), step.line, step.source.c_str());
        std::fflush(stdout);
        ++_index;
        _step_begun = false;
        // An acted step gives up the frame; a done step lets the next step start at once.
        if (outcome == Outcome::acted)
            return;   // what it did takes effect over the next frames
    }
}

ScriptDriver::Outcome ScriptDriver::attempt(const ScriptStep& step, Interface& front_end, bool in_race,
                                            std::string& why)
{
    using Kind = ScriptStep::Kind;
    switch (step.kind) {
    case Kind::race:
        // Sets _driving and then waits until a race ends after the step began; a race that was
        // already over before the step does not count.
        _driving = true;
        if (_races_ended > _races_at_step) {
            _driving = false;
            return Outcome::done;
        }
        why = in_race ? "the race has not ended" : "no race has run";
        return Outcome::waiting;
    case Kind::wait_file:
        // Checked every frame, menu or race, until the file exists.
        if (std::filesystem::exists(path_of(step.words[0])))
            return Outcome::done;
        why = "no file " + path_of(step.words[0]);
        return Outcome::waiting;
    case Kind::write_file:
        // Writes a one-line note through write_whole and is done at once.
        write_whole(path_of(step.words[0]), "written at line " + std::to_string(step.line) + "\n");
        return Outcome::done;
    case Kind::mark:
        // Recorded in seconds since Clock's epoch.
        _marks.emplace_back(step.words[0], std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
        return Outcome::done;
    default:
        break;
    }
    // The rest look at the screens.
    if (in_race) {
        // Every other step needs a menu, so it waits while a race runs.
        why = "a race is running";
        return Outcome::waiting;
    }
    Menu* screen = front_end.current_menu();
    switch (step.kind) {
    case Kind::screen:
        return wait_screen(step, front_end, why);
    case Kind::text:
        // No settled screen is needed; any widget showing exactly this text will do.
        if (screen && playscript::screen_shows(*screen, step.words[0]))
            return Outcome::done;
        why = title_of(screen) + " shows no \"" + step.words[0] + "\"";
        return Outcome::waiting;
    case Kind::item:
        return show_item(step, front_end, why);
    case Kind::press:
        return press(step, front_end, why);
    case Kind::type:
        return type(step, front_end, why);
    case Kind::roll:
        return roll(step, front_end, why);
    case Kind::screenshot:
        return screenshot(step, front_end, why);
    case Kind::results:
        return write_results(step, front_end, why);
    default:
        why = "not a screen step";
        return Outcome::failed;
    }
}

ScriptDriver::Outcome ScriptDriver::wait_screen(const ScriptStep& step, Interface& front_end, std::string& why)
{
    const std::string& wanted = step.words[0];
    const Menu* screen = front_end.current_menu();
    bool current;
    // A word that starts with 0x is a menu id in hex, so 0x1A means 26; any other word is compared
    // with the screen's title.
    if (wanted.rfind("0x", 0) == 0)
        current = front_end.current_id() == MenuId(std::strtoull(wanted.c_str() + 2, nullptr, 16));
    else
        current = title_of(screen) == wanted;
    // The right screen must also have settled before the step is done.
    if (current && settled(front_end))
        return Outcome::done;
    why = current ? "the screen is still coming in" : "the screen is " + title_of(screen);
    return Outcome::waiting;
}

bool ScriptDriver::click(Interface& front_end, GUIButton& button, std::string& why)
{
    int width = 0, height = 0, x = 0, y = 0;
    const vlx::Sprite* pointer = front_end.gui().pointer();
    // Without a visible pointer or a known window size, no click is tried.
    if (!pointer || !pointer->visible || !window_size(width, height)) {
        why = "the pointer is not shown";
        return false;
    }
    if (!playscript::pixel_hitting(front_end.gui(), button, width, height, x, y)) {
        why = "it cannot be hit (not selectable, covered or outside the window)";
        return false;
    }
    // A left button-down at that pixel goes straight into the front end's own event handler.
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = Uint16(x);
    event.button.y = Uint16(y);
    front_end.Interface::handle_event(event);
    return true;
}

void ScriptDriver::send_key(Interface& front_end, SDLKey key, int modifiers)
{
    // A key-down with the given modifiers, passed straight to the front end's own handler.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = SDLMod(modifiers);
    front_end.Interface::handle_event(event);
}

ScriptDriver::Outcome ScriptDriver::press(const ScriptStep& step, Interface& front_end, std::string& why)
{
    // A press waits for a settled screen and then for a button that shows the text and can be hit;
    // the click counts as acted, not done, so its effect shows on later frames.
    if (!ready_for_input(front_end, why))
        return Outcome::waiting;
    const Menu* screen = front_end.current_menu();
    GUIButton* button = playscript::button_showing(*screen, step.words[0]);
    if (!button) {
        why = title_of(screen) + " has no button showing \"" + step.words[0] + "\"";
        return Outcome::waiting;
    }
    if (!click(front_end, *button, why)) {
        why = "\"" + step.words[0] + "\" on " + title_of(screen) + ": " + why;
        return Outcome::waiting;
    }
    return Outcome::acted;
}

ScriptDriver::Outcome ScriptDriver::type(const ScriptStep& step, Interface& front_end, std::string& why)
{
    if (!ready_for_input(front_end, why))
        return Outcome::waiting;
    const Menu* screen = front_end.current_menu();
    GUIEditBox* box = playscript::edit_box(*screen);
    int width = 0, height = 0, x = 0, y = 0;
    // The box must be present and also reachable by the pointer.
    if (!box || !window_size(width, height) ||
        !playscript::pixel_hitting(front_end.gui(), *box, width, height, x, y)) {
        why = title_of(screen) + " has no edit box the pointer can reach";
        return Outcome::waiting;
    }
    // The pointer over the box gives it the keyboard.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = Uint16(x);
    motion.motion.y = Uint16(y);
    front_end.Interface::handle_event(motion);
    // The focus is checked straight after the motion event has been handled.
    if (front_end.gui().focus() != box) {
        why = "the edit box does not take the focus";
        return Outcome::waiting;
    }
    bool clear = false, enter = false;
    // clear and return may come in any order.
    for (std::size_t i = 1; i < step.words.size(); ++i) {
        clear = clear || step.words[i] == "clear";
        enter = enter || step.words[i] == "return";
    }
    // Example: a box showing 192, typed with a.b and no clear, must end as 192A.B; with clear it
    // must end as A.B.
    std::string expected = box->text();
    if (clear) {
        // Sends one backspace for each character the box holds.
        for (std::size_t i = box->text().size(); i > 0; --i)
            send_key(front_end, SDLK_BACKSPACE, KMOD_NONE);
        expected.clear();
    }
    for (char c : step.words[0]) {
        const auto [key, modifiers] = key_of(c);
        send_key(front_end, key, modifiers);
    }
    expected += upper(step.words[0]);
    // The keys have already been handled, so a mismatch here cannot be put right by waiting, and
    // the step fails.
    if (box->text() != expected) {
        why = "the edit box shows \"" + box->text() + "\", not \"" + expected + "\"";
        return Outcome::failed;
    }
    // Return is sent only after the text has matched.
    if (enter)
        send_key(front_end, SDLK_RETURN, KMOD_NONE);
    return Outcome::acted;
}

ScriptDriver::Outcome ScriptDriver::roll(const ScriptStep& step, Interface& front_end, std::string& why)
{
    if (!ready_for_input(front_end, why))
        return Outcome::waiting;
    const Menu* screen = front_end.current_menu();
    // The box is found on the first try and then kept, because stepping changes the item it may
    // have been found by.
    if (!_roll) {
        _roll = playscript::roll_box(*screen, step.words[0]);
        _roll_screen = screen;
        if (!_roll) {
            why = title_of(screen) + " has no roll box " + step.words[0];
            return Outcome::waiting;
        }
    }
    if (screen != _roll_screen) {
        why = "the screen changed to " + title_of(screen) + " while the box was stepped";
        return Outcome::failed;
    }
    const bool forward = step.words[1] == "forward";
    const std::string target = step.words.size() > 2 ? step.words[2] : std::string();
    const std::string shown = _roll->first_visible() < _roll->item_count() ? _roll->item(_roll->first_visible()) : "";
    // Without a target the step is done on the try after one click. With a target it is done as
    // soon as the target shows, with no click at all when it already shows.
    if (target.empty() ? _roll_steps == 1 : shown == target)
        return Outcome::done;
    // After item_count + 1 clicks without reaching the target the whole cycle has been seen, so
    // the step fails.
    if (_roll_steps > int(_roll->item_count())) {
        why = "stepped " + std::to_string(_roll_steps) + " times, the box shows \"" + shown + "\"";
        return Outcome::failed;
    }
    GUIPlainImageButton& arrow =
        forward == !_roll->reversed() ? _roll->down_arrow() : _roll->up_arrow();
    if (!click(front_end, arrow, why)) {
        why = "the box's arrow: " + why;
        return Outcome::waiting;
    }
    ++_roll_steps;
    why = "the box shows \"" + shown + "\"";
    // One click per frame; the step keeps waiting so the next try sees the new item, and its bound
    // covers all the clicks.
    return Outcome::waiting;
}

ScriptDriver::Outcome ScriptDriver::show_item(const ScriptStep& step, Interface& front_end, std::string& why)
{
    const Menu* screen = front_end.current_menu();
    // An unknown anchor name fails at once, because waiting cannot make it appear.
    const int anchor = AnchorTable::find(step.words[0]);
    if (anchor < 0) {
        why = "no anchor " + step.words[0];
        return Outcome::failed;
    }
    // No settled screen is needed, only a widget on the anchor.
    GUIWidget* widget = screen ? playscript::widget_on_anchor(*screen, anchor) : nullptr;
    if (!widget) {
        why = title_of(screen) + " has no widget on " + step.words[0];
        return Outcome::waiting;
    }
    const std::vector<std::string> texts = playscript::shown_texts(*widget);
    // Any shown text may match, so for a list box that means any visible row.
    if (std::find(texts.begin(), texts.end(), step.words[1]) != texts.end())
        return Outcome::done;
    why = step.words[0] + " shows \"" + (texts.empty() ? std::string() : texts.front()) + "\"";
    return Outcome::waiting;
}

void ScriptDriver::rest_pointer(Interface& front_end)
{
    int width = 0, height = 0;
    if (!window_size(width, height))
        return;
    const int x = int(std::lround((rest_point.x + 1.0f) * 0.5f * float(width)));
    // Uses the same conversion as pixel_hitting; in an 800 by 600 window rest_point gives pixel
    // 580, 52.
    const int y = int(std::lround((rest_point.y / 0.75f + 1.0f) * 0.5f * float(height)));
    const GUIPoint seen = Interface::to_screen(x, y, width, height);
    // If any widget answers a hit test at that point, the pointer is left where it is.
    for (GUIWidget* widget : front_end.gui().widgets)
        if (widget->hit_test(GUIPoint{seen.x, -seen.y}))
            return;   // something stands there: the pointer stays where it is
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = Uint16(x);
    motion.motion.y = Uint16(y);
    front_end.Interface::handle_event(motion);
}

ScriptDriver::Outcome ScriptDriver::screenshot(const ScriptStep& step, Interface& front_end, std::string& why)
{
    // The first try waits for a settled screen, moves the pointer aside and sets the path that
    // frame_drawn looks for; later tries only wait for the shot.
    if (_shot_path.empty()) {
        if (!settled(front_end)) {
            why = "the screen is still changing";
            return Outcome::waiting;
        }
        rest_pointer(front_end);
        _shot_path = path_of(step.words[0]);
    }
    if (_shot_taken)
        return Outcome::done;
    why = "no frame drawn";
    return Outcome::waiting;
}

ScriptDriver::Outcome ScriptDriver::write_results(const ScriptStep& step, Interface& front_end, std::string& why)
{
    const Menu* screen = front_end.current_menu();
    std::vector<GUIListBox*> columns;
    // Roll boxes are left out, and an unsettled screen gives no columns, so the step waits.
    if (screen && settled(front_end))
        for (GUIWidget* widget : screen->widgets())
            if (auto* list = dynamic_cast<GUIListBox*>(widget); list && !dynamic_cast<GUIRollBox*>(widget))
                columns.push_back(list);
    // Left to right, as a player reads the table.
    std::stable_sort(columns.begin(), columns.end(), [](GUIListBox* a, GUIListBox* b) {
        return a->absolute_position().x < b->absolute_position().x;
    });
    // The parser admitted only a number from 1 to 64 here, so stoul cannot throw.
    const std::uint32_t wanted = std::uint32_t(std::stoul(step.words[1]));
    // Waits until the leftmost column has at least the wanted number of rows, then writes every
    // row it has.
    if (columns.empty() || columns.front()->item_count() < wanted) {
        why = title_of(screen) + " lists " +
              std::to_string(columns.empty() ? 0u : columns.front()->item_count()) + " rows";
        return Outcome::waiting;
    }
    std::ostringstream rows;
    // Each row joins the columns with " | ", as in ACE | 12.3; a shorter column leaves its cell
    // empty.
    for (std::uint32_t i = 0; i < columns.front()->item_count(); ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c)
            rows << (c ? " | " : "") << (i < columns[c]->item_count() ? columns[c]->item(i) : "");
        rows << "\n";
    }
    write_whole(path_of(step.words[0]), rows.str());
    std::printf("[play] the rows of %s:\n%s", title_of(screen).c_str(), rows.str().c_str());
    return Outcome::done;
}

void ScriptDriver::fail(const ScriptStep* step, const std::string& why)
{
    // Only the first failure is reported; any later call returns at once.
    if (_failed)
        return;
    _failed = true;
    if (step)
        std::fprintf(stderr, "SCRIPT FAILED at line %d (%s) after %.2f s: %s\n", step->line, step->source.c_str(),
                     now(), why.c_str());
    else
        std::fprintf(stderr, "SCRIPT FAILED: %s\n", why.c_str());
    std::fflush(stderr);
    // Stops the race driving that a race step turned on.
    _driving = false;
    // Ends a race as an abort, then the front end's loop.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

int ScriptDriver::finish(int run_status)
{
    // Steps still undone when the game ends count as a failure of the current step.
    if (!_failed && _index < _steps.size())
        fail(&_steps[_index], "the game ended before this step was done (status " + std::to_string(run_status) +
                                  ")");
    std::ostringstream timings;
    // The timings text has one "mark <name> <seconds>" line per mark, then a "frames <kind>
    // <median ms> <p95 ms> <count>" line for menu and one for race.
    for (const auto& [name, seconds] : _marks)
        timings << "mark " << name << " " << std::fixed << seconds << "\n";
    for (const auto& [kind, times] : {std::make_pair("menu", &_menu_frames), std::make_pair("race", &_race_frames)}) {
        double median = 0.0, p95 = 0.0;
        percentiles(*times, median, p95);
        timings << "frames " << kind << " " << std::fixed << median * 1000.0 << " " << p95 * 1000.0 << " "
                << times->size() << "\n";
        std::printf("[play] %s frame time: median %.1f ms, 95th percentile %.1f ms over %zu frames\n", kind,
                    median * 1000.0, p95 * 1000.0, times->size());
    }
    std::fflush(stdout);
    if (!_timings_file.empty())
        write_whole(_timings_file, timings.str());
    // A nonzero status from the game comes first; otherwise the result is 1 for a failed script
    // and 0 when every step was done.
    if (run_status != 0)
        return run_status;
    return _failed ? 1 : 0;
}
