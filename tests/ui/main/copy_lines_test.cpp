// Copying line pairs over the other pane without a window: what each kind
// of pair does to the target, the undo record it leaves, and the target's
// line numbers after a run over several marked lines.

#include "ui/main/copy_lines.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/document_view.h"
#include "engine/tab_slots.h"
#include "tests/ui/main/view_panes.h"

namespace engine = tandex::engine;
namespace ui = tandex::ui;
using tandex::testing::ViewLines;

namespace {

class CopyLinesTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Rebuilds all shared state: default app settings, freshly initialised tab slots and a new
    // document. It runs before and after each test, and again per case in the table test, so
    // modified flags and undo records never carry over between cases.
    void reset() {
        tandex::config::AppSettings() = tandex::config::TAppSettings();
        engine::fccTabs().InitTabSlots();
        doc_ = std::make_unique<tandex::testing::OwnDocument>();
    }
    // Reads a stored line of a pane: a gap comes back as nullopt, any other line as its text, so
    // results compare directly with the optional texts given to loadViewPanes.
    std::optional<QString> line(int pane, int index) {
        const engine::TTextLine* l = doc_->Document().TextLines[size_t(pane)][index];
        if (l->Gap) return std::nullopt;
        return l->Text;
    }

    std::unique_ptr<tandex::testing::OwnDocument> doc_;
};

TEST_F(CopyLinesTest, EachKindOfPairChangesTheTargetAndLeavesItsUndoRecord) {
    struct Case {
        const char* name;
        std::optional<QString> source, target;
        bool changed;
        int column;        // of the kind-12 record
        quint32 line;
        QString undoText;
    } cases[] = {
        {"equal texts", QStringLiteral("a"), QStringLiteral("a"), false, 0, 0, {}},
        {"two gaps", std::nullopt, std::nullopt, false, 0, 0, {}},
        {"gap over a line", std::nullopt, QStringLiteral("x"), true, 0, 1, QStringLiteral("x")},
        {"line over a gap", QStringLiteral("a"), std::nullopt, true, 1, 2, {}},
        {"other text", QStringLiteral("a"), QStringLiteral("b"), true, 2, 2, QStringLiteral("b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        tandex::testing::loadViewPanes(doc_->View(), {QStringLiteral("top"), c.source, QStringLiteral("end")},
                                   {QStringLiteral("top"), c.target, QStringLiteral("end")});
        EXPECT_EQ(ui::CopyLinePair(doc_->View(), 1, 1), c.changed);
        // The target row becomes the source when the pair changed and otherwise stays as it was;
        // for example, "gap over a line" turns the target's "x" into a gap.
        EXPECT_EQ(line(2, 1), c.changed ? c.source : c.target);
        EXPECT_EQ(engine::fccTabs().IsPaneModified(2), c.changed);
        const auto& records = doc_->View().Undo.Records(2);
        ASSERT_EQ(records.size(), c.changed ? 1u : 0u);
        // Unchanged pairs leave no undo record, so the record checks below apply only to changed
        // pairs.
        if (!c.changed) continue;
        EXPECT_EQ(records[0].Kind, engine::ukWindowEdit12);
        EXPECT_EQ(records[0].Column, c.column);
        EXPECT_EQ(records[0].Line, c.line);
        EXPECT_EQ(records[0].Text, c.undoText);
        // The line after keeps counting on from the changed one.
        EXPECT_EQ(doc_->Document().TextLines[2][2]->LineNumber, c.source ? 3 : 2);
        // Once a real line is copied, both sides of the row hold the same text, so neither stays
        // marked as differing.
        if (c.source) {
            EXPECT_EQ(doc_->Document().TextLines[1][1]->Differs, 0);
            EXPECT_EQ(doc_->Document().TextLines[2][1]->Differs, 0);
        }
    }
}

TEST_F(CopyLinesTest, AMarkedRunNumbersEachRecordAsTheTargetStoodAndClearsTheMarks) {
    tandex::testing::loadViewPanes(doc_->View(), 
        {QStringLiteral("one"), QStringLiteral("new"), std::nullopt, QStringLiteral("four"), QStringLiteral("five")},
        {QStringLiteral("one"), std::nullopt, QStringLiteral("old"), QStringLiteral("FOUR"), QStringLiteral("five")});
    auto& r = doc_->View().RowMaps;
    // Marks all five rows in pane 1. Only rows 1, 2 and 3 differ, so the copy reports 3, and rows
    // 0 and 4 leave the target untouched.
    for (int row = 0; row < 5; ++row) r.SetRowSelection(1, row, 1, true, 0);
    EXPECT_EQ(ui::CopyMarkedLinePairs(doc_->View(), 1), 3);
    EXPECT_EQ(r.SelectedCount(false), 0);
    const ViewLines expected = {QStringLiteral("one"), QStringLiteral("new"), std::nullopt, QStringLiteral("four"),
                                QStringLiteral("five")};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(line(2, i), expected[size_t(i)]) << i;
    const auto& records = doc_->View().Undo.Records(2);
    ASSERT_EQ(records.size(), 3u);
    // Added as line 2; "old" was line 3 and goes back after line 2; "FOUR" is line 3 now.
    EXPECT_EQ(records[0].Line, 2u);
    EXPECT_EQ(records[1].Line, 2u);
    EXPECT_EQ(records[1].Text, QStringLiteral("old"));
    EXPECT_EQ(records[2].Line, 3u);
    EXPECT_EQ(records[2].Text, QStringLiteral("FOUR"));
    EXPECT_EQ(doc_->Document().TextLines[2][4]->LineNumber, 4);
}

TEST_F(CopyLinesTest, TheQuestionNamesTheCountAndTheOtherSide) {
    // A count of 1 drops the number and uses the singular, and the pane named is the one opposite
    // the source pane.
    EXPECT_EQ(ui::CopyLinesText(3, 1), QStringLiteral("Copy the 3 selected lines to the right pane"));
    EXPECT_EQ(ui::CopyLinesText(1, 2), QStringLiteral("Copy the selected line to the left pane"));
}

}  // namespace
