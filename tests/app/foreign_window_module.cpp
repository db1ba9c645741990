// A window module of another build: it has the entry, and nothing the
// program built with it.

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int tandex_window_main(int, char**, void*) {
    std::puts("the foreign module ran");
    return 0;
}
