#pragma once
// MusicPlayer: the game's music interface. The game object makes the one
// instance right after the sound device and destroys it with itself; callers
// reach it through the Singleton access. This game plays no music: every
// operation is without effect, and the interface fixes what the front end,
// the race and the tutorial pass. Main thread only.

#include "vexlor/archivelocator.h"
#include "vexlor/singleton.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class MusicPlayer : public vlx::Singleton<MusicPlayer> {
public:
    // The track files, by the track numbers callers pass.
    static constexpr std::array<const char*, 6> kTrackFiles{{
        "radio_Divorarari_loop.wav",   // 0
        "Divorarari.wav",              // 1
        "buckle_up_menu_tune.wav",     // 2: the menus
        "victory.wav",                 // 3
        "loss.wav",                    // 4
        "tutorial.wav",                // 5
    }};

    // Registers the singleton (a second instance ends the process).
    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Every frame of the front end and the race.
    void update() {}
    void play(std::int32_t) {}
    // level: 0 to 1.
    void set_volume(float) {}
    void fade_to(float, float) {}
    void stop(float) {}
    void start(std::int32_t, float, float) {}
    void pause() {}
    void resume() {}
    void play_jingle(std::int32_t, float) {}
    void queue(std::int32_t, float) {}
    void on_go(float) {}
    void on_pause_menu(float) {}

    const vlx::FileArchiveLocator& locator() const { return _locator; }
    std::int32_t current_track() const { return _current_track; }

private:
    // The player's state; nothing changes it in this game.
    vlx::FileArchiveLocator _locator{"music"};
    [[maybe_unused]] std::vector<std::string> _tracks;
    [[maybe_unused]] std::int32_t _state = 0;
    [[maybe_unused]] float _level = 1.0f;
    [[maybe_unused]] float _target_level = 1.0f;
    std::int32_t _current_track = -1;
};
