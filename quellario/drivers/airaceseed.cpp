/*
 * Hands out the race seed through a replaceable function pointer, which defaults to the clock's
 * current seconds.
 */
#include "quellario/drivers/airaceseed.h"

#include <ctime>

namespace {

unsigned clock_seed()
{
    return static_cast<unsigned>(std::time(nullptr));
}

RaceSeedSource seed_source = clock_seed;

}  // namespace

void set_race_seed_source(RaceSeedSource source)
{
    seed_source = source ? source : clock_seed;
}

unsigned race_seed()
{
    return seed_source();
}
