#include "platform/WorkerMain.h"

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer reserves terabytes of address space, which no memory limit of the kernel lets
// through: under it the worker's memory is bounded by its resident size instead. The sanitizer looks
// at it only now and then, so the bound keeps well below the 1 GB the worker may take.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=768";
}
#endif

int main(int argc, char **argv) { return folvane::worker::Main(argc, argv); }
