#pragma once
// Two files in a temporary folder, opened in access slots and handed to the
// binary comparison the way the loader does; progress and boxes go to
// headless sinks the tests can inspect.

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/compare/diff_engine.h"
#include "engine/compare/text_compare.h"
#include "engine/pane_stores.h"
#include "jobs/compare_bin.h"
#include "tests/engine/test_document.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tandex::jobs;

namespace tandex::jobs::testing {

inline QByteArray randomBytes(int count, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray bytes(count, '\0');
    for (auto& b : bytes) b = char(gen() & 0xFF);
    return bytes;
}

// A progress sink that runs a test's action on its progress calls.
class ActionProgress : public config::SilentProgress {
public:
    std::function<void(qint64)> onProgress;
    int calls = 0;
    void setProgress(qint64 position) override {
        SilentProgress::setProgress(position);
        ++calls;
        if (onProgress) onProgress(position);
    }
};

class BinaryCompareFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        config::AppSettings() = config::TAppSettings();
        doc_.Stores.InitCompareData();
        doc_.Stores.BinaryMode = 1;
        config::setProgressSink(&progress_);
        config::setMessageSink(&messages_);
    }
    void TearDown() override {
        closeSlots();
        doc_.Stores.InitCompareData();
        doc_.Diff.DiffClear();
        config::setProgressSink(nullptr);
        config::setMessageSink(nullptr);
    }

    // Writes the pair and opens both files as the loader would.
    void openPair(const QByteArray& left, const QByteArray& right) {
        closeSlots();
        auto& st = doc_.Stores;
        const QByteArray* data[3] = {nullptr, &left, &right};
        for (int pane = 1; pane <= 2; ++pane) {
            const QString path = dir_.filePath(pane == 1 ? QStringLiteral("left.bin") : QStringLiteral("right.bin"));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(*data[pane]), data[pane]->size());
            f.close();
            int slot = engine::kNoSlot;
            ASSERT_EQ(access::FZOpen(path, access::twReadAccess, false, slot), 0);
            st.SideSlots[size_t(pane)] = slots_[pane] = slot;
            st.FileSizes[size_t(pane)] = data[pane]->size();
            st.FileErrors[size_t(pane)] = 0;
            st.FilePaths[size_t(pane)] = path;
        }
    }
    // The comparison under the settings, which keep the width it compared
    // with.
    qint32 compare(const BinaryCompareClock& clock = {}) {
        auto& st = doc_.Stores;
        auto& settings = config::AppSettings();
        settings.BCHEXBytes = TBinaryCompareSettings::Cells(settings.BCHEXBytes);
        return binary_.CompareBinaryFiles(st, st.FilePaths[1], st.FilePaths[2], clock, CompareBin::kMaxDataRows,
                                          TBinaryCompareSettings::From(settings));
    }
    // The fixture keeps its own slot numbers: resetting the stores forgets them.
    void closeSlots() {
        for (int pane = 1; pane <= 2; ++pane) {
            if (slots_[pane] != engine::kNoSlot) access::FZClose(slots_[pane]);
            slots_[pane] = doc_.Stores.SideSlots[size_t(pane)] = engine::kNoSlot;
        }
    }

    engine::TBinLine item(int pane, int row) { return doc_.Stores.BinaryLines[size_t(pane)][row]; }
    int rowCount() { return doc_.Stores.MaxLineCount; }
    QByteArray lastRowText(int pane) { return item(pane, rowCount() - 1)->HexText(); }

    int slots_[3] = {engine::kNoSlot, engine::kNoSlot, engine::kNoSlot};
    engine::testing::TestDocument doc_;
    CompareBin binary_{doc_.Diff};
    QTemporaryDir dir_;
    ActionProgress progress_;
    config::RecordingMessageSink messages_;
};

}  // namespace tandex::jobs::testing
