/*
 * Defines the constructor and destructor, both with their default behaviour.
 */
#include "quellario/musicplayer.h"

MusicPlayer::MusicPlayer() = default;

MusicPlayer::~MusicPlayer() = default;
