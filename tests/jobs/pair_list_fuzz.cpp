// libFuzzer target for the folder pair list with the Params memo (built
// with -DTANDEX_FUZZ=ON and clang): the memo's comma text on the first
// line, the list file behind it; what a run checks is told in
// pair_list_fuzz_check.h.

#include "pair_list_fuzz_check.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("pairs.fpl"));
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString failure = tandex::jobs::fuzz::runPairList(input, file);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "pair-list-fuzz: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
