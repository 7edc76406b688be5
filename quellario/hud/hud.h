#pragma once
// HUD: the head-up display of one race. The instrument cluster of
// "HUD\Hud.vexlor" (dials, bars, gauges and the markers over nearby track
// boxes) drawn through 22 icons, the texts (speed, lap, position, times,
// messages, standings, award, "WRONG WAY"), the race voices and sound
// effects, the overheat alarm, the radar and the cockpit's nose cone.
//
// The race's camera man builds it with the race, the race's font and no
// player, calls update every frame while it has a camera and render while
// the visible flag is set. The race stores the player's controller into
// _player, _nose_cone._player and _radar._player when it starts, sets
// _intro_start at 16.5 s on its clock and writes the hue and opacity; the
// camera man writes _view_mode (0 cockpit, 1 chase, 2 nothing drawn).
// The speeders reach play_effect and store_lap_time through SpeederDisplay.
//
// Everything is loaded at construction; a steady frame allocates nothing
// (texts are formatted into fixed buffers, line strings reuse their
// storage). Main thread only.
//
// The implementation is spread over several files by concern: hud.cpp
// (construction, layout, sounds, teardown), hudupdate.cpp (the frame
// update and its texts), hudrender.cpp, hudservices.cpp (awards, voices,
// effects, alarm, lap times), hudstandings.cpp, hudinstruments.cpp
// (power-up, colours, gauges) and hudmarkers.cpp.

#include "quellario/base/soundclip.h"
#include "quellario/hud/hudicon.h"
#include "quellario/hud/iconowner.h"
#include "quellario/hud/nosecone.h"
#include "quellario/hud/radar.h"
#include "quellario/hud/sharedhandle.h"
#include "quellario/speeder/speederservices.h"

#include "vexlor/archivelocator.h"
#include "vexlor/controller.h"
#include "vexlor/frametime.h"
#include "vexlor/matrix4.h"
#include "vexlor/object3d.h"
#include "vexlor/objectdatabase.h"
#include "vexlor/sound.h"
#include "vexlor/soundparser.h"
#include "vexlor/text.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class HUDRace;
class SpeederController;

namespace vlx {
class Camera;
class Font;
class Model;
class RenderDevice;
}  // namespace vlx

// Appends a race voice (0 to 23) to the program's one voice queue, when
// "Audio Options.Environmental Audio" is on. Usable while no HUD exists;
// the next HUD empties the queue, and the HUD's update plays it in order.
void queue_voice(int id);
// The queue itself, first in first out.
std::deque<std::int32_t>& voice_queue();

class HUD : public vlx::Renderable, public vlx::Controller, public IconOwner, public SpeederDisplay {
public:
    static constexpr int voice_count = 24;
    static constexpr int effect_count = 6;
    static constexpr int text_count = 18;
    static constexpr int icon_count = 22;
    static constexpr int marker_list_count = 5;
    static constexpr int debug_text_count = 8;
    static constexpr int no_voice = 25;   // _current_voice while none plays

    // Places in _texts; the debug readouts follow from 10 on.
    enum TextIndex {
        speed_index = 0,
        mach_index = 1,
        lap_index = 2,
        race_time_index = 3,
        lap_time_index = 4,
        lap_label_index = 5,
        position_index = 6,
        position_suffix_index = 7,
        mega_booster_index = 8,
        message_index = 9,
        debug_index = 10
    };

    // Places in _icons; the last five are the track-marker icons.
    enum IconIndex {
        center_icon = 0,
        accbar_icon,
        coolthing_parts_icon,
        coolthing_icon,
        grid_icon,
        rotator1_icon,
        rotator2_icon,
        rpm_icon,
        gear_icon,
        acc_icon,
        booster_icon,
        heat_icon,
        heater_icon,
        glow_icon,
        detach_icon,
        pointer_icon,
        drake_icon,
        iobstk_icon,
        iobstx_icon,
        iobsti_icon,
        ibooster_icon,
        icooler_icon
    };

    // The voices of the race's calls, by id.
    enum Voice {
        voice_one = 0,
        voice_two = 1,
        voice_three = 2,
        voice_go = 3,
        voice_in_the_lead = 4,
        voice_checkpoint = 5,
        voice_final_lap = 6,
        voice_race_over = 7,
        voice_you_crashed = 8,
        voice_you_came_in = 9,
        voice_first = 10,   // to 17, eighth
        voice_nice_move = 18,
        voice_supersonic = 19,
        voice_quellarios = 20,
        voice_like_a_bullet = 21,
        voice_daredevil = 22,
        voice_speedfreak = 23
    };

    // Placements (screen units) and fades of one marker family, rebuilt
    // every frame; the vectors keep their storage.
    struct MarkerList {
        std::vector<vlx::Matrix4> transforms;
        std::vector<float> fades;
    };

    // A sound played through the HUD's own plain voice: the overheat alarm
    // and the award counter's two beeps.
    struct SignalSound {
        SignalSound();
        ~SignalSound();
        SignalSound(const SignalSound&) = delete;
        SignalSound& operator=(const SignalSound&) = delete;

        // Reads file_name through locator (not owned; kept by the parser) and
        // makes the playback on the sound device, replacing any earlier one.
        // A missing file leaves the sound silent.
        void load(vlx::ArchiveLocator* locator, const std::string& file_name);

        vlx::GeneralSoundParser parser;
        vlx::Sound sound;
        vlx::Sound::PlaybackInterface* playback = nullptr;   // owned
    };

    // One checkpoint pass: lap and race time, -1 until stored.
    struct LapTimeEntry {
        std::int32_t lap = -1;
        double time = -1.0;
    };

    // The checkpoint times of one racer, indexed lap x checkpoints_per_lap
    // + checkpoint.
    struct LapTimeTable {
        SpeederController* controller = nullptr;   // not owned
        std::int32_t checkpoints_per_lap = 0;
        std::int32_t last_index = -1;
        std::vector<SharedHandle<LapTimeEntry>> entries;
    };

    // Builds the whole display from the HUD data folder. race and font are
    // not owned and outlive the HUD; player may be null. std::runtime_error
    // "HUD::HUD - Could not find Hud.vexlor" when the model file is missing;
    // the nose cone's, the stream's and the device's errors pass through.
    // Needs the SpeederContext and the sound device of SoundClip.
    HUD(HUDRace* race, vlx::Font* font, SpeederController* player);
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;
    ~HUD() override;

    // The frame's work: nose cone, model animation, standings, radar and
    // voices always; texts, award, instruments, markers and the model's
    // transforms unless _view_mode is 2. Needs the RenderingEnvironment.
    void update(const vlx::FrameTime& frame) override;
    // Queues everything for view mode 0 or 1; nothing in view mode 2.
    void render(vlx::RenderDevice& device) override;

    // Services of the race and the speeders.
    void show_award(const std::string& name, int prize) override;
    void update_award();
    void play_effect(unsigned id);
    void stop_alarm() override;
    void store_lap_time(SpeederController* controller, int lap, unsigned checkpoint, float time);
    std::string gap_text(SpeederController* controller) const;
    // The same into out, reusing its storage.
    void gap_text(SpeederController* controller, std::string& out) const;

    // SpeederDisplay: the controllers' calls.
    void play_effect(int effect) override { play_effect(static_cast<unsigned>(effect)); }
    void store_lap_time(const SpeederController& controller, int turns, int checkpoint, double time) override;

    // IconOwner: the power-up matrix every icon placement starts with.
    const vlx::Matrix4& intro_matrix() const override { return _intro_matrix; }

    // Steps of update, in their order.
    void update_standings();
    void play_voices();
    void update_texts();
    void update_messages();
    void update_wrong_way();
    void update_intro();
    void update_pointer();
    void update_acc_bar();
    void update_heat();
    void update_detach();
    void update_booster_bar();
    void update_rpm_and_gear();
    void update_rotators();
    void update_debug_readouts();
    // Screen placements and fades of the boxes of source in front of the
    // current camera within 35000 cm, into out (emptied first).
    void collect_markers(const std::vector<vlx::Matrix4>& source, MarkerList& out) const;
    // Gives the five marker icons one instance per entry of their list.
    void place_markers();
    // The icon a model of that name belongs to (an IconIndex), or -1.
    static int icon_for(const std::string& name);

    HUDRace* _race;                  // not owned
    SpeederController* _player;      // not owned; set by the race at its start
    int _view_mode = 0;
    vlx::FileArchiveLocator _texture_locator;
    vlx::FileArchiveLocator _sound_locator;
    NoseCone _nose_cone;
    std::array<SoundClip, voice_count> _voices;
    std::array<SoundClip, effect_count> _effects;
    int _current_voice = no_voice;
    std::vector<SharedHandle<LapTimeTable>> _lap_times;
    double _intro_start = 100000.0;
    float _hue = 0.0f;
    int _hue_int = 0;
    float _opacity = 0.0f;
    int _opacity_percent = 0;
    std::uint32_t _colour = 0;
    std::array<vlx::Text, text_count> _texts;
    std::vector<SharedHandle<vlx::Text>> _standings;
    int _standings_count = 0;
    const char* _award_name = nullptr;   // a literal of the award table
    double _award_time = -1000.0;
    int _award_cash = 0;
    int _award_cash_shown = -1;
    vlx::Text _award_text;
    vlx::Matrix4 _intro_matrix;
    std::array<HUDIcon, icon_count> _icons;
    std::array<MarkerList, marker_list_count> _markers;
    float _rpm_level = 0.0f;
    float _rpm_angle = 0.0f;
    vlx::Text _wrong_way_text;
    std::vector<vlx::Model*> _models;             // not owned: in _database
    std::vector<vlx::Controller*> _controllers;   // not owned: in _database
    Radar _radar;
    std::uint64_t _last_primitives = 0;
    float _roll_angle = 0.0f;
    float _pitch_angle = 0.0f;
    vlx::Matrix4 _last_orientation;
    int _gear = 0;
    float _gear_spin = 0.0f;
    float _gear_angle = 0.0f;
    bool _gear_shifting = false;
    float _own_standing_colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float _other_standing_colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    vlx::ObjectDatabase _database;
    SignalSound _alarm;
    SignalSound _count_beep;
    SignalSound _count_end;
    bool _alarm_on = false;
    double _alarm_time = 0.0;

    // The texts by role.
    vlx::Text& _speed_text = _texts[speed_index];
    vlx::Text& _mach_text = _texts[mach_index];
    vlx::Text& _lap_text = _texts[lap_index];
    vlx::Text& _race_time_text = _texts[race_time_index];
    vlx::Text& _lap_time_text = _texts[lap_time_index];
    vlx::Text& _lap_label = _texts[lap_label_index];
    vlx::Text& _position_text = _texts[position_index];
    vlx::Text& _position_suffix_text = _texts[position_suffix_index];
    vlx::Text& _mega_booster_text = _texts[mega_booster_index];
    vlx::Text& _message_text = _texts[message_index];
    vlx::Text* const _debug_texts = &_texts[debug_index];

private:
    // Reads "Hud.vexlor" into _database and routes its objects.
    void load_model();
    void set_up_icons();
    void lay_out_texts();
    void load_sounds();

    // Scratch storage of the per-frame texts, kept between frames.
    std::string _line;
};
