#include "support/leaksuppressions.h"

// Read by the leak checker at start-up; only the sanitizer build has one.
extern "C" const char* __lsan_default_suppressions()
{
    return test::kForeignLeakSuppressions;
}
