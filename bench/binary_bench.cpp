// Timing of the binary comparison on two real files, headless.
//
//   binary-bench LEFT RIGHT   compares the files as the binary view does
//                             (16 bytes per row, offset labels); prints
//                             rows=N differing=N mod=N add=N del=N ms=T
//
// Exits 0 on success, else non-zero with the error text on stderr.

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/compare/text_compare.h"
#include "engine/pane_stores.h"
#include "jobs/compare_bin.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdio>

using namespace tandex::jobs;

using namespace tandex;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: binary-bench LEFT RIGHT\n");
        return 2;
    }
    // Opens both files, times one binary comparison of them, and prints its row and difference
    // counts; 2 for bad arguments, 1 for an open or read error.
    engine::PaneStores st;
    st.InitCompareData();
    st.BinaryMode = 1;
    // Panes are numbered 1 and 2, so paths[0] stays empty.
    QString paths[3];
    for (int pane = 1; pane <= 2; ++pane) {
        paths[pane] = QString::fromLocal8Bit(argv[pane]);
        int slot = engine::kNoSlot;
        // A nonzero result is an error, and FZErrorText takes its negation as the code.
        if (const int r = access::FZOpen(paths[pane], access::twReadAccess, false, slot)) {
            std::fprintf(stderr, "binary-bench: %s: %s\n", argv[pane],
                         qPrintable(access::FZErrorText(-r, access::eoOpenRead)));
            return 1;
        }
        st.SideSlots[size_t(pane)] = slot;
        st.FileSizes[size_t(pane)] = QFileInfo(paths[pane]).size();
    }
    // The clock starts after both files are open, so opening is not timed, and it stops before the
    // read errors are looked at.
    const auto start = std::chrono::steady_clock::now();
    engine::TextCompareEngines engines;
    jobs::CompareBin binary(*engines.Diff);
    auto& settings = config::AppSettings();
    // BCHEXBytes is brought to a valid cell count in the settings first, because From reads the
    // settings after it.
    settings.BCHEXBytes = jobs::TBinaryCompareSettings::Cells(settings.BCHEXBytes);
    const qint32 differing = binary.CompareBinaryFiles(st, paths[1], paths[2], {}, jobs::CompareBin::kMaxDataRows,
                                                       jobs::TBinaryCompareSettings::From(settings));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    for (int pane = 1; pane <= 2; ++pane) {
        // Read errors land in FileErrors during the compare rather than in its result, so each
        // pane is checked here, and the first one that failed ends the run.
        if (st.FileErrors[size_t(pane)]) {
            std::fprintf(stderr, "binary-bench: %s: %s\n", argv[pane],
                         qPrintable(access::FZErrorText(-st.FileErrors[size_t(pane)], access::eoRead)));
            return 1;
        }
        access::FZClose(st.SideSlots[size_t(pane)]);
    }
    const auto& totals = binary.BinaryDiffTotals;
    // The row count is what the compare left in MaxLineCount.
    std::printf("rows=%d differing=%d mod=%lld add=%lld del=%lld ms=%.0f\n", st.MaxLineCount, differing,
                static_cast<long long>(totals.Modified), static_cast<long long>(totals.Added),
                static_cast<long long>(totals.Deleted), ms);
    return 0;
}
