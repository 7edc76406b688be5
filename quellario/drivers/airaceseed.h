#pragma once
// The seed of the engine generator for one race set-up with computer
// opponents: the current time in seconds, so races differ; a test fixes it
// to replay a race exactly. Process-wide, main thread only.

using RaceSeedSource = unsigned (*)();

// Null restores the clock.
void set_race_seed_source(RaceSeedSource source);
unsigned race_seed();
