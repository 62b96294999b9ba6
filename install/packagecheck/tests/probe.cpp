// A library that the checks must never load: loading it writes the file its environment names.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void trennicProbeLoaded()
{
    if (const char* path = std::getenv("TRENNIC_PROBE_FILE")) {
        if (FILE* f = std::fopen(path, "w")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
    }
}

extern "C" __attribute__((visibility("default"))) int trennicProbe()
{
    return 1;
}
