// libFuzzer target for the settings file's reader (built with
// -DTANDEX_FUZZ=ON and clang): arbitrary bytes as the settings file; what a
// run checks is told in settings_file_fuzz_check.h.

#include "settings_file_fuzz_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: the stores it resets are gone by then.
    static auto* run = new tandex::config::fuzz::SettingsFileRun;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString failure = run->run(input);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "settings-file-fuzz: %s\n", qPrintable(failure));
        std::abort();
    }
    return 0;
}
