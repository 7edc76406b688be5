#pragma once
// Ogg Vorbis encoding with libvorbisenc, for the sample sounds and for tests
// that need an Ogg file made in memory.

#include <string>
#include <vector>

// The file's bytes: samples (-1 to 1) as every one of `channels` channels at
// `rate` Hz, variable bit rate of the given quality (-0.1 to 1). A fixed
// stream serial number makes the same bytes every run. Throws MkdataError
// when libvorbisenc refuses the settings.
std::string encode_ogg_vorbis(const std::vector<float>& samples, int channels, int rate, float quality);
