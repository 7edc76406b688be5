#pragma once
// The handling block of the four components a new pilot starts with (the
// sample data's defaults), for races that load no data.

#include "quellario/speeder/speederparameters.h"

SpeederParameters new_pilot_parameters();
