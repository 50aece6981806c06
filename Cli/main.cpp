// tarnwick-cli: the command-line twin of the Tarnwick console.
#include "CliCommands.h"

#include <malloc.h>

int main(int argc, char **argv)
{
    // Answers of several megabytes, their documents and the output are
    // built while thousands of small records come and go. Without fast bins
    // the allocator no longer sweeps every small free block again at each
    // large request (the thread cache still serves the small ones), and a
    // fixed threshold keeps the large buffers in mappings of their own.
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return CliMain(argc, argv);
}
