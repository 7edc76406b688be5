#pragma once
// Spoken clips synthesized by espeak-ng at data-build time.

#include "tools/mkdata/datawriter.h"

#include <string>

// Writes text, spoken by espeak-ng, as a WAV file under name. MkdataError
// when espeak-ng is missing or writes nothing.
void speak(const DataWriter& writer, const std::string& name, const std::string& text);
