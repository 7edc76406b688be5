// Helper program for the log tests: one run of the engine's log.
// Usage: vexlor_log_writer <first line> <second line> return|exit
// The first line is ended with std::endl (written at once), the second with
// "\n" (left collected in the buffer); then the program ends as told.

#include "platform/nxqutils.h"
#include "vexlor/debugstream.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    if (!nxq_init(argv[0], "quellarios_zare", "quellarios_zare", "QUELLARIOSDEMO_DATA", nullptr))
        return 3;
    static char buffer[256];
    vlx::log_stream.rdbuf()->pubsetbuf(buffer, sizeof buffer);
    vlx::log_stream.rdbuf()->push_channel("Vexlor");
    vlx::log_stream << argv[1] << std::endl;
    vlx::log_stream << argv[2] << "\n";
    if (std::strcmp(argv[3], "exit") == 0)
        std::exit(0);
    return 0;
}
