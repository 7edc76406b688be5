/*
 * Checks that MusicPlayer allows one instance: exists() follows the object's lifetime and
 * instance() reaches it. A new player reports no track (−1), and does so again after stop. Its
 * track table names known files, and a second instance aborts on the "_instance==0" assertion.
 */
#include "quellario/base/musicplayer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MusicPlayer, SingletonWithTrackTableAndSilentOperations)
{
    EXPECT_FALSE(MusicPlayer::exists());
    {
        MusicPlayer player;
        ASSERT_TRUE(MusicPlayer::exists());
        MusicPlayer& music = MusicPlayer::instance();
        EXPECT_EQ(music.locator().base(), "music\\");
        EXPECT_EQ(music.current_track(), -1);
        music.set_volume(0.0f);
        music.play(2);
        music.fade_to(1.0f, 10.0f);
        music.update();
        music.play_jingle(2, 1.0f);
        music.queue(3, 1.0f);
        music.stop(0.0f);
        EXPECT_EQ(music.current_track(), -1);
        EXPECT_EQ(std::string(MusicPlayer::kTrackFiles[2]), "buckle_up_menu_tune.wav");
        EXPECT_EQ(std::string(MusicPlayer::kTrackFiles[5]), "tutorial.wav");
    }
    EXPECT_FALSE(MusicPlayer::exists());
}

TEST(MusicPlayerDeathTest, SecondInstanceEndsTheProcess)
{
    // The threadsafe style re-runs the test binary for the death test, so the child process starts
    // with no player yet.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    MusicPlayer player;
    EXPECT_DEATH(MusicPlayer second, "_instance==0");
}

}  // namespace
