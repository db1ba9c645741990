// libFuzzer target for the session records (built with -DTANDEX_FUZZ=ON and
// clang): arbitrary bytes as a record; what a run checks is told in
// pair_list_fuzz_check.h.

#include "pair_list_fuzz_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString failure = tandex::jobs::fuzz::runSession(input);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "session-fuzz: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
