#pragma once
// The tutorial race's script, read from "Common\tutorial.txt": at set times
// of the race clock it switches the race camera, asks the music player for
// a stretch of the tutorial piece and shows the texts that teach the
// controls; the race ends once every event ran.
//
// File: 8-bit text lines, CR LF or LF, one event each, in any order:
//     <time> play <start> <length>    music from start for length seconds
//     <time> camera <view>            view 0 to 3 (nearest integer)
//     <time> text <words>             shows the words for text_seconds
//     <time> end                      nothing; the latest event ends the race
// Anything after the last number is ignored; a text is the rest of its line
// after the blanks and tabs that follow "text", inner and trailing blanks
// kept, and must not be empty. There are no comments: any other line, an
// empty one included, fails the load.
//
// Lifetime: a member of the race, built empty; loaded once when a tutorial
// race starts, updated every frame of it, never rewound. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class CameraSwitch;
class TextBoard;

struct TutorialEvent {
    enum Command : std::int32_t { play = 0, camera = 1, end = 2, text = 3 };

    float time = 0.0f;             // race clock, seconds
    std::int32_t command = end;
    float first_number = 0.0f;     // play: start in seconds; camera: the view
    float second_number = 0.0f;    // play: length in seconds
    std::string words;             // text: what the head-up display shows
};

// The music stretch of a play event, in bytes of 44.1 kHz 16-bit stereo
// sound (176400 a second), each end taken to the nearest integer.
struct MusicStretch {
    float from;
    float to;
};
MusicStretch music_stretch(const TutorialEvent& event);

class TutorialScript {
public:
    static constexpr std::int32_t tutorial_piece = 5;   // the music player's tutorial track
    static constexpr float text_seconds = 5.0f;         // real time a text stays on screen

    // Reads "Common\" + file_name (mapped by to_file_name) and appends its
    // events, then sorts all events by time. Throws std::runtime_error naming
    // the file when it can't be opened, and "Unrecognized command in tutorial
    // file" for a line that is not one of the four commands with their
    // numbers or words, or whose camera view is not 0 to 3; the events are
    // then as before.
    void load(const std::string& file_name);
    // Runs every event due at time (race clock, seconds) in list order and
    // answers whether all events have run; true at once for an empty script.
    // Camera events need _camera_man and text events _board (without them
    // they show nothing); play events need the MusicPlayer.
    bool update(float time);

    std::vector<TutorialEvent> _events;   // sorted by time after load
    std::int32_t _next = 0;               // the next event to run
    CameraSwitch* _camera_man = nullptr;  // the race's; not owned
    TextBoard* _board = nullptr;          // the race's; not owned
};
