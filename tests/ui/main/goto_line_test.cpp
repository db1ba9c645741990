/*
 * Checks the go-to dialog and its free helper functions: address lookup in binary row maps, range
 * and base-conversion texts, target states with their messages, and the modal dialog run end to
 * end. Each test fills the binary or text row maps of an OwnDocument by hand. It then either calls
 * the helpers on doc_.View() or runs dlg.Execute, with OnNextModal acting on the form while it is
 * open. Start values stored in AppSettings (TEGotoBL, TEGotoTL) feed the dialog, so the fixture
 * resets the settings around every test.
 */
#include "ui/main/goto_line.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "config/app_settings.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "tests/ui/main/view_panes.h"
#include "tests/ui/modal_driver.h"
#include "tests/ui/widget_harness.h"

using namespace tandex::ui;
namespace config = tandex::config;
namespace engine = tandex::engine;
using tandex::testing::OnNextModal;
using tandex::testing::PressFlatButton;

namespace {

class GotoLineTest : public tandex::testing::WidgetTest {
protected:
    void SetUp() override {
        // Resetting here and in TearDown keeps a start value or base stored by one Execute from
        // reaching the next test.
        config::AppSettings() = config::TAppSettings();
        SetDisabledAlpha(80);  // what the main window sets for the classic look
        Watch(&dlg);
    }
    void TearDown() override {
        WidgetTest::TearDown();
        // The alpha goes back to 0 only after the base teardown has run.
        SetDisabledAlpha(0);
        config::AppSettings() = config::TAppSettings();
    }

    // A binary view of rowCount rows of 16 bytes on both sides; the rows
    // listed in gaps are gaps on the left.
    void binaryRows(int rowCount, std::initializer_list<int> gaps = {}) {
        auto& st = doc_.Document();
        st.BinaryMode = 1;
        qint64 offset[3] = {0, 0, 0};
        auto& rows = doc_.View().RowMaps;
        rows.BinaryRowMap.clear();
        // Offsets grow by 16 per line on each side on their own. A gap adds no left line, so with
        // gaps {2} the left lines made at rows 3, 4 and 5 hold 32, 48 and 64, while the right side
        // holds 16 * row.
        for (int i = 0; i < rowCount; ++i) {
            for (int pane = 1; pane <= 2; ++pane) {
                if (pane == 1 && std::find(gaps.begin(), gaps.end(), i) != gaps.end()) continue;
                st.BinaryLines[size_t(pane)].New(i)->Offset = offset[pane];
                offset[pane] += 16;
            }
            // Every row, gap or not, gets a map entry, so BinaryRowCount equals rowCount.
            rows.BinaryRowMap.push_back(i);
        }
        rows.BinaryRowCount = rowCount;
    }

    // Text lines 1..count on both sides; hidden lines get no row.
    void textRows(int count, std::initializer_list<int> hidden = {}) {
        auto& st = doc_.Document();
        auto& rows = doc_.View().RowMaps;
        rows.TextRowMap.clear();
        for (int i = 0; i < count; ++i) {
            // Both sides get a line for every number; only the row map leaves hidden lines out, so
            // TextRowCount is count minus the hidden numbers in 1..count.
            for (int pane = 1; pane <= 2; ++pane) st.TextLines[size_t(pane)].New(i)->LineNumber = i + 1;
            if (std::find(hidden.begin(), hidden.end(), i + 1) == hidden.end()) rows.TextRowMap.push_back(i);
        }
        rows.TextRowCount = int(rows.TextRowMap.size());
    }

    tandex::testing::OwnDocument doc_;
    // dlg takes doc_.View() at construction, which works because doc_ is declared, and so
    // constructed, before it.
    TfGotoLine dlg{doc_.View()};
};

TEST_F(GotoLineTest, FindAddressLooksUpTheRowHoldingTheAddress) {
    // With gaps {2}, 0x25 (37) lies in the line starting at 32: row 2 on the right, row 3 on the
    // left, offset 5 on both. 0xFFF lies past the last right line at 80, which still takes it with
    // offset 0xFFF - 80. An invalid digit returns -2 and leaves offset at its -7 start.
    binaryRows(6, {2});
    struct Case {
        const char* text;
        bool hex;
        int side;
        int row;
        qint64 offset;
    } cases[] = {
        {"25", true, 2, 2, 5},   // 0x25 on the side without gaps
        {"37", false, 2, 2, 5},  // the same in decimal
        {"25", true, 1, 3, 5},   // row 2 is a gap on the left: its bytes sit one row lower
        {"0", true, 1, 0, 0},
        {"fff", true, 2, 5, 0xFFF - 80},
        {"2g", true, 1, -2, -7},
        {"1f", false, 1, -2, -7},
    };
    for (const Case& c : cases) {
        qint64 offset = -7;
        EXPECT_EQ(FindAddress(doc_.View(), c.text, c.hex, c.side, offset), c.row) << c.text << " side " << c.side;
        EXPECT_EQ(offset, c.offset) << c.text;
    }
    // With no binary rows there is nothing to search, and the result is -1.
    doc_.View().RowMaps.BinaryRowCount = 0;
    qint64 offset = 0;
    EXPECT_EQ(FindAddress(doc_.View(), "10", true, 1, offset), -1);
}

// Equal lines kept as runs, with a line the filter hides.
TEST_F(GotoLineTest, FindAddressSearchesRunsOfEqualLines) {
    auto& st = doc_.Document();
    st.BinaryMode = 1;
    const std::vector<quint8> bytes(160, 0x41);
    // The cases imply ten 16-byte lines per side, the left starting at address 0 and the right at
    // 0x100.
    engine::BinaryLineArray::NewEqualLines(st.BinaryLines[1], st.BinaryLines[2], 0, 10, 16, bytes.data(), 0, 0x100, 16);
    auto& rows = doc_.View().RowMaps;
    rows.BinaryRowMap = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    rows.BinaryRowCount = 9;
    struct Case {
        const char* text;
        int side;
        int row;
        qint64 offset;
    } cases[] = {
        {"0", 1, 0, 0},     {"35", 1, 3, 5},  {"45", 1, 3, 0x45 - 0x30},  // line 4 is hidden
        {"55", 1, 4, 5},    {"fff", 1, 8, 0xFFF - 0x90}, {"ff", 2, -1, -7},
        {"105", 2, 0, 5},   {"18f", 2, 7, 0xF},
    };
    for (const Case& c : cases) {
        qint64 offset = -7;
        EXPECT_EQ(FindAddress(doc_.View(), c.text, true, c.side, offset), c.row) << c.text << " side " << c.side;
        EXPECT_EQ(offset, c.offset) << c.text;
    }
}

TEST_F(GotoLineTest, RangeAndConversionTexts) {
    // With both flags set, the highest value is hex padded to four digits (255 gives 00FF) while
    // 0x12345 keeps all five. Clearing the second flag gives decimal 255; with both clear the
    // range starts at 1.
    EXPECT_EQ(GotoRange(true, true, 255).lowest + " .. " + GotoRange(true, true, 255).highest, "0 .. 00FF");
    EXPECT_EQ(GotoRange(true, true, 0x12345).highest, "12345");
    EXPECT_EQ(GotoRange(true, false, 255).highest, "255");
    EXPECT_EQ(GotoRange(false, false, 10000).lowest, "1");
    struct Case {
        const char* text;
        bool toHex;
        const char* converted;
    } cases[] = {
        {"100", true, "64"}, {"64", false, "100"}, {"ff", false, "255"}, {"0", true, "0"},
        {"", true, "1"},     {"xy", false, "1"},
    };
    // 100 decimal is 0x64 and ff is 255; empty or unparsable text yields the fallback given as the
    // last argument, here "1".
    for (const Case& c : cases) EXPECT_EQ(ConvertGotoText(c.text, c.toHex, "1"), c.converted) << c.text;
}

TEST_F(GotoLineTest, TargetStatesAndTheirMessages) {
    textRows(50, {20});
    struct Case {
        const char* text;
        int state;
        const char* message;
    } cases[] = {
        {"19", 19, nullptr},
        {"", 0, "Line number is out of range!"},
        {"51", 0, "Line number is out of range!"},
        {"20", -1, "Line number is not available in current filter!"},
    };
    for (const Case& c : cases) {
        qint64 offset = 0;
        const int state = GotoTargetState(doc_.View(), c.text, false, false, 1, 50, offset);
        EXPECT_EQ(state, c.state) << c.text;
        if (c.message) {
            EXPECT_EQ(GotoStateMessage(state, false), c.message);
        }
    }

    binaryRows(4);  // bytes 0 .. 63
    struct AddressCase {
        const char* text;
        int state;
    } addressCases[] = {
        {"5", 1}, {"25", 2}, {"3f", 3}, {"40", -1}, {"3f", 3}, {"q", -2},
    };
    // Addresses inside the four rows give positive states. 0x40, past the last byte, gives -1, and
    // a non-hex key gives -2.
    for (const AddressCase& c : addressCases) {
        qint64 offset = 0;
        EXPECT_EQ(GotoTargetState(doc_.View(), c.text, true, true, 1, 63, offset), c.state) << c.text;
    }
    qint64 offset = 0;
    // 0x30 has a row, but the 0x2F maximum is checked too, so the state is 0.
    EXPECT_EQ(GotoTargetState(doc_.View(), "30", true, true, 1, 0x2F, offset), 0);  // in a row, but above the maximum
    EXPECT_EQ(GotoStateMessage(0, true), "Address is out of range!");
    EXPECT_EQ(GotoStateMessage(-1, true), "Address is not available in current filter!");
    EXPECT_EQ(GotoStateMessage(-2, true), "Invalid key! (valid keys: 0..9, a..f)");
}

TEST_F(GotoLineTest, AddressModeFindsTheRowAndItsOffset) {
    binaryRows(20);
    // The stored 0x25 becomes the start text; the offset expected afterwards is its place within
    // its 16-byte line, 0x25 - 0x20 = 5.
    config::AppSettings().TEGotoBL = 0x25;
    QString caption, range, label, text;
    // The callback runs while the dialog is modal, so the texts are captured there and compared
    // after Execute returns.
    OnNextModal([&](QWidget* form) {
        tandex::testing::GrabToPng(form, "GotoLine-address");
        caption = form->windowTitle();
        range = dlg.L_Range->text();
        label = dlg.lLineNo->text();
        text = dlg.eLineNo->text();
        EXPECT_TRUE(dlg.GB_Input->isVisible());
        EXPECT_TRUE(dlg.RB_Hex->isChecked());
        PressFlatButton(form, "fbGoto");
    });
    EXPECT_EQ(dlg.Execute(QPoint(50, 50), 255, true, 255), 3);
    EXPECT_EQ(dlg.AddressOffset(), 5);
    EXPECT_EQ(dlg.SelectedSide(), 1);
    EXPECT_EQ(caption, " Go to Byte Address ");
    EXPECT_EQ(label, "Address:");
    EXPECT_EQ(text, "25");
    EXPECT_EQ(range, "Range: 0 .. 00FF");
}

TEST_F(GotoLineTest, AnInvalidHexKeyIsTakenBackWithAMessage) {
    binaryRows(20);
    config::AppSettings().TEGotoBL = 0x25;
    QString message, text;
    bool gotoEnabled = true;
    OnNextModal([&](QWidget* form) {
        // With the cursor after "25", the typed g would be appended. The edit rejects it, keeps
        // "25", shows the invalid-key message and disables Goto.
        dlg.eLineNo->setCursorPosition(2);
        QTest::keyClicks(dlg.eLineNo, "g");
        message = dlg.L_NotInView->isVisible() ? dlg.L_NotInView->text() : QString();
        text = dlg.eLineNo->text();
        gotoEnabled = dlg.fbGoto->Enabled();
        tandex::testing::GrabToPng(form, "GotoLine-invalid-key");
        // Escape cancels, so Execute returns -1.
        QTest::keyClick(dlg.eLineNo, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.Execute(QPoint(50, 50), 255, true, 255), -1);
    EXPECT_EQ(message, "Invalid key! (valid keys: 0..9, a..f)");
    EXPECT_EQ(text, "25");
    EXPECT_FALSE(gotoEnabled);
}

TEST_F(GotoLineTest, SwitchingToHexConvertsTheNumber) {
    binaryRows(20);
    config::AppSettings().TEGotoBL = 0x25;
    QString converted, range;
    OnNextModal([&](QWidget* form) {
        // Decimal is chosen first so "100" is read as decimal; going back to hex converts it to
        // 64, and the range shows 1000 as 03E8.
        dlg.RB_Dec->click();
        dlg.eLineNo->setText("100");
        dlg.RB_Hex->click();
        converted = dlg.eLineNo->text();
        range = dlg.L_Range->text();
        PressFlatButton(form, "fbCancel");
    });
    EXPECT_EQ(dlg.Execute(QPoint(50, 50), 1000, true, 1000), -1);
    EXPECT_EQ(converted, "64");
    EXPECT_EQ(range, "Range: 0 .. 03E8");
}

TEST_F(GotoLineTest, AddressModeKeepsDecimalAndShowsTheStartValueInIt) {
    binaryRows(20);
    config::AppSettings().TEGotoBL = 0x25;
    OnNextModal([&](QWidget* form) {
        // The first run only picks decimal and cancels. The second checks that this choice is kept
        // and that the stored 0x25 shows as 37.
        dlg.RB_Dec->click();
        PressFlatButton(form, "fbCancel");
    });
    EXPECT_EQ(dlg.Execute(QPoint(50, 50), 255, true, 255), -1);

    QString text;
    bool dec = false;
    OnNextModal([&](QWidget* form) {
        text = dlg.eLineNo->text();
        dec = dlg.RB_Dec->isChecked();
        PressFlatButton(form, "fbGoto");
    });
    EXPECT_EQ(dlg.Execute(QPoint(50, 50), 255, true, 255), 3);
    EXPECT_TRUE(dec);
    EXPECT_EQ(text, "37");
    EXPECT_EQ(dlg.AddressOffset(), 5);
}

TEST_F(GotoLineTest, LineModeRefusesLinesOutOfRangeOrHiddenAndOpensOnTheStoredSide) {
    textRows(100, {42});
    // A negative stored line is expected to open on the right side with its magnitude, 7, as text,
    // and the base group stays hidden in line mode.
    config::AppSettings().TEGotoTL = -7;
    QString caption, start, outOfRange, hidden;
    bool rightChecked = false, inputShown = true, enabledOut = true, enabledHidden = true;
    OnNextModal([&](QWidget* form) {
        caption = form->windowTitle();
        start = dlg.eLineNo->text();
        rightChecked = dlg.rbGTR->isChecked();
        inputShown = dlg.GB_Input->isVisible();
        dlg.eLineNo->selectAll();
        QTest::keyClicks(dlg.eLineNo, "1500x");
        // The edit takes no more digits than the largest line has, and
        // digits only.
        EXPECT_EQ(dlg.eLineNo->text(), "150");
        // 150 is past the 100 lines, so the out-of-range message shows and Goto is disabled; 42 is
        // hidden by textRows and gets the filter message instead.
        outOfRange = dlg.L_NotInView->text();
        enabledOut = dlg.fbGoto->Enabled();
        tandex::testing::GrabToPng(form, "GotoLine-out-of-range");
        dlg.eLineNo->setText("42");
        hidden = dlg.L_NotInView->text();
        enabledHidden = dlg.fbGoto->Enabled();
        dlg.eLineNo->setText("43");
        QTest::keyClick(dlg.eLineNo, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.Execute(QPoint(50, 50), 100, true, 100), 43);
    EXPECT_EQ(caption, " Go to Line ");
    EXPECT_EQ(start, "7");
    EXPECT_TRUE(rightChecked);
    EXPECT_EQ(dlg.SelectedSide(), 2);
    EXPECT_FALSE(inputShown);
    EXPECT_EQ(outOfRange, "Line number is out of range!");
    EXPECT_FALSE(enabledOut);
    EXPECT_EQ(hidden, "Line number is not available in current filter!");
    EXPECT_FALSE(enabledHidden);
}

}  // namespace
