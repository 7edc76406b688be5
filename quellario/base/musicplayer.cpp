/*
 * Both are defaulted; the header's member initializers set the whole state.
 */
#include "quellario/base/musicplayer.h"

MusicPlayer::MusicPlayer() = default;

MusicPlayer::~MusicPlayer() = default;
