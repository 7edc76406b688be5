// Stands in for quellarios-config in the hand-over tests: records how it was
// started in the file named by FAKE_CONFIG_MARK.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* mark = std::getenv("FAKE_CONFIG_MARK");
    if (mark) {
        if (FILE* file = std::fopen(mark, "w")) {
            std::fprintf(file, "%s\n%d\n", argv[0], argc);
            std::fclose(file);
        }
    }
    std::puts("fake quellarios-config");
    return 0;
}
