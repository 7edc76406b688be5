/*
 * Turns the tutorial text file into a time-sorted event list and plays it back against the race
 * clock. load parses each line with read_event into a copy of the current list, throws on the
 * first bad line, then stable-sorts the copy and moves it in. update moves _next forward over
 * every event whose time has come. Play events become byte stretches through music_stretch, camera
 * views 0 to 3 become cameras 1 to 4, and end events only count towards completion.
 */
#include "quellario/track/tutorialscript.h"

#include "quellario/base/datafolders.h"
#include "quellario/base/musicplayer.h"
#include "quellario/track/cameraswitch.h"
#include "quellario/track/textboard.h"
#include "vexlor/archive.h"
#include "vexlor/archivelocator.h"
#include "vexlor/datastore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

constexpr float bytes_per_second = 176400.0f;   // 44100 Hz, two 16-bit channels
constexpr int camera_views = 4;                 // views 0 to 3: cameras 1 to 4

// One line as an event; false for anything but the four commands with
// their numbers or words.
bool read_event(const std::string& line, TutorialEvent& event)
{
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    std::string command;
    if (!(in >> event.time >> command))
        return false;
    if (command == "play") {
        event.command = TutorialEvent::play;
        // Both numbers are required; a play line with only a start fails.
        return static_cast<bool>(in >> event.first_number >> event.second_number);
    }
    if (command == "camera") {
        event.command = TutorialEvent::camera;
        if (!(in >> event.first_number))
            return false;
        // Rounded the same way update rounds it, so the load check and the switch agree: 3.4
        // becomes 3 and passes, 3.5 rounds to even 4 and fails, and -0.3 becomes -0.0, which
        // passes.
        const float view = std::nearbyint(event.first_number);
        return view >= 0.0f && view < camera_views;
    }
    if (command == "end") {
        event.command = TutorialEvent::end;
        return true;
    }
    if (command == "text") {
        event.command = TutorialEvent::text;
        std::getline(in, event.words);
        event.words.erase(0, event.words.find_first_not_of(" \t"));
        // A text of only blanks leaves find_first_not_of at npos, so erase clears the whole string
        // and the line fails.
        return !event.words.empty();
    }
    return false;
}

}  // namespace

// Start 2 and length 1.5 give from 352800 and to 617400.
MusicStretch music_stretch(const TutorialEvent& event)
{
    // Float arithmetic: a huge start overflows to infinity, never to an
    // undefined conversion. nearbyint rounds halves to even.
    return MusicStretch{std::nearbyint(event.first_number * bytes_per_second),
                        std::nearbyint((event.first_number + event.second_number) * bytes_per_second)};
}

void TutorialScript::load(const std::string& file_name)
{
    std::string name = file_name;
    vlx::to_file_name(name);
    const std::string path = std::string(data_folders[folder_common]) + name;
    auto store = std::make_unique<vlx::FileDataStore>(path.c_str(), vlx::FILE_OPEN_EXISTING,
                                                      vlx::FILE_ACCESS_READ_ONLY, vlx::FILE_SHARE_READ);
    // A file that did not open counts as size -1, so it and a file too large for the archive's
    // 32-bit size give the same error.
    const std::int64_t size = store->handle() ? vlx::file_size(store->handle(), nullptr) : -1;
    if (size < 0 || size > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("TutorialScript::load - Could not open " + path);
    vlx::Archive file(path, store.release(), 0, static_cast<std::uint32_t>(size), false);

    // Read into a copy so that a bad line leaves the script as it was.
    std::vector<TutorialEvent> events = _events;
    std::string line;
    while (file.position() < file.size()) {
        file.read_line(line);
        TutorialEvent event;
        if (!read_event(line, event))
            throw std::runtime_error("Unrecognized command in tutorial file");
        events.push_back(event);
    }
    // Stable, so events at equal times keep their file order, with events from earlier loads ahead
    // of new ones.
    std::stable_sort(events.begin(), events.end(),
                     [](const TutorialEvent& a, const TutorialEvent& b) { return a.time < b.time; });
    _events = std::move(events);
}

bool TutorialScript::update(float time)
{
    const std::int32_t count = static_cast<std::int32_t>(_events.size());
    // Events at exactly time run too, and after a long frame every overdue event runs in this one
    // call.
    while (_next < count && !(_events[static_cast<std::size_t>(_next)].time > time)) {
        const TutorialEvent& event = _events[static_cast<std::size_t>(_next)];
        ++_next;
        switch (event.command) {
        case TutorialEvent::play: {
            const MusicStretch stretch = music_stretch(event);
            MusicPlayer& music = MusicPlayer::instance();
            // Stops the current music before starting the new stretch.
            music.stop(0.0f);
            music.start(tutorial_piece, stretch.from, stretch.to);
            break;
        }
        case TutorialEvent::camera:
            // Views were checked at load. A script updated before the race
            // gave it a camera man switches nothing.
            if (_camera_man)
                _camera_man->set_camera(static_cast<int>(std::nearbyint(event.first_number)) + 1);
            break;
        case TutorialEvent::text:
            if (_board)
                _board->show_text(event.words, text_seconds);
            break;
        default:
            break;
        }
    }
    return _next >= count;
}
