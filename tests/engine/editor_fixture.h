/*
 * Sets up each editor test. SetUp resets the engine's stores and tab slots, selects the text tab,
 * initialises the editor, points its caret at the fake host and turns the caret view on. load()
 * fills both panes, seeds the tab's difference count from the row marks and opens an undo group,
 * and pane() reads a side back. The editor, stores, rows and undo stack are references into one
 * TestDocument.
 */
#pragma once
// The editor tests' window: a caret host that records where the caret went.

#include "engine/editor.h"
#include "engine/tab_slots.h"
#include "pane_fixture.h"

#include <gtest/gtest.h>

namespace tandex::engine::testing {

struct FakeCaretHost : CaretHost {
    // Fixed metrics: 8-pixel characters, 16-pixel rows, and pane 1's right edge at x 300, past
    // which the caret tests expect it hidden.
    int CharWidth() const override { return 8; }
    int LineHeight() const override { return 16; }
    int TopRow() const override { return topRow; }
    int Pane1Right() const override { return 300; }
    // Records each move, counts it, and reports failure while failMoves is set.
    bool MoveCaret(int x, int y) override {
        lastX = x;
        lastY = y;
        ++moves;
        return !failMoves;
    }
    void ShowCaret() override { shown = true; }
    void HideCaret() override { shown = false; }

    int topRow = 0;
    int lastX = -1, lastY = -1, moves = 0;
    bool failMoves = false;
    bool shown = false;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetEngineState(stores);
        fccTabs().InitTabSlots();
        fccTabs().SelectTabForViewType(tvText);
        e.InitEditor();
        // Pane 1's text starts at x 10, pane 2's at 310, and the rows 20 pixels down, as the caret
        // tests' pixel sums use.
        e.SetCaretMetrics(&host, 10, 310, 20);
        rowMaps.CaretViewActive = 1;
    }
    // Detaches the host from the editor before the fixture's members, the host among them, are
    // destroyed.
    void TearDown() override { e.SetCaretMetrics(nullptr, 0, 0, 0); }

    // Loads the panes and counts their differing rows into the tab.
    void load(const PaneLines& left, const PaneLines& right) {
        loadPanes(doc.View, left, right);
        int count = 0;
        for (int row = 0; row < rowMaps.TextRowCount; ++row) count += rowMaps.TextRowDiffers(row);
        fccTabs().SetTabDiffCount(count);
        // Each test's edits start in a fresh undo group.
        undo.BeginUndoGroup();
    }

    // The texts of a pane's slots, nullopt for gaps.
    PaneLines pane(int side) const {
        PaneLines lines;
        const PaneStores& s = stores;
        for (int i = 0; i < s.LineCount[size_t(side)]; ++i) {
            const TTextLine* line = s.TextLines[size_t(side)][i];
            lines.push_back(line->Gap ? std::nullopt : std::optional<QString>(line->Text));
        }
        return lines;
    }

    // One document owns all the engine state, and the fields below are references into it.
    TestDocument doc;
    PaneStores& stores = doc.Stores;
    Rows& rowMaps = doc.RowMaps;
    UndoStack& undo = doc.Undo;
    Editor& e = doc.LineEditor;
    FakeCaretHost host;
};

}  // namespace tandex::engine::testing
