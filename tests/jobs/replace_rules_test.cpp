/*
 * Checks TReplaceAnswers, which keeps one answer per replace category and turns it into a step:
 * replace, skip or ask. The tests also cover the helpers that build the texts of the replace
 * question. StoreAnswer records an answer for its category, except Cancel all, which reaches every
 * category. StepBeforeAsking decides whether a question is needed, and StepAfterAsking turns the
 * given answer into replace or skip. ResetAnswers brings every category back to eaNo.
 */
#include "jobs/replace_rules.h"

#include <gtest/gtest.h>

#include "access/file_times.h"

using namespace tandex::jobs;


namespace {

TEST(ReplaceAnswers, StoreKeepsEachCategoryAndCancelAllStopsEveryOne) {
    struct Case {
        int category;
        int answer;
        int expected[4];
    } cases[] = {
        {rcExisting, eaYes, {eaYes, eaNo, eaNo, eaNo}},
        {rcWriteProtected, eaCancelAll, {eaCancelAll, eaCancelAll, eaCancelAll, eaCancelAll}},
        // "Yes, all" for hidden files does not answer for system files.
        {rcHidden, eaYesAll, {eaNo, eaNo, eaYesAll, eaNo}},
        {rcSystem, eaNoAll, {eaNo, eaNo, eaNo, eaNoAll}},
        {rcExisting, eaNo, {eaNo, eaNo, eaNo, eaNo}},
        {7, eaYesAll, {eaNo, eaNo, eaNo, eaNo}},
    };
    // A fresh TReplaceAnswers is used per case, so each row shows one StoreAnswer alone; the
    // category 7 row stores nothing anywhere.
    for (const Case& c : cases) {
        TReplaceAnswers answers;
        answers.StoreAnswer(c.category, c.answer);
        for (int k = 0; k < kReplaceCategories; ++k)
            EXPECT_EQ(answers.Answer(k), c.expected[k]) << "category " << c.category << " answer " << c.answer;
        // After ResetAnswers every category reads eaNo again, whatever was stored.
        answers.ResetAnswers();
        for (int k = 0; k < kReplaceCategories; ++k) EXPECT_EQ(answers.Answer(k), eaNo);
    }
}

// Before asking, eaNo and eaYes still ask, while the All answers and Cancel all decide without a
// question; after asking, only eaYes and eaYesAll replace.
TEST(ReplaceAnswers, WriterAsksSkipsOrReplacesByTheStoredAnswer) {
    struct Case {
        int answer;
        TReplaceStep before;
        TReplaceStep after;
    } cases[] = {
        {eaNo, rsAsk, rsSkip},        {eaYes, rsAsk, rsReplace},      {eaYesAll, rsReplace, rsReplace},
        {eaNoAll, rsSkip, rsSkip},    {eaCancelAll, rsSkip, rsSkip},
    };
    for (const Case& c : cases) {
        // SetAnswer is tried in each category to show that the mapping does not depend on the
        // category.
        for (int category = 0; category < kReplaceCategories; ++category) {
            TReplaceAnswers answers;
            answers.SetAnswer(category, c.answer);
            EXPECT_EQ(answers.StepBeforeAsking(category), c.before) << c.answer << " in " << category;
            EXPECT_EQ(answers.StepAfterAsking(category), c.after) << c.answer << " in " << category;
        }
    }
    // A file that is hidden and a system file is asked about twice at most,
    // and Cancel all on the first question skips later existing files unasked.
    TReplaceAnswers answers;
    answers.StoreAnswer(rcHidden, eaYesAll);
    EXPECT_EQ(answers.StepBeforeAsking(rcHidden), rsReplace);
    EXPECT_EQ(answers.StepBeforeAsking(rcSystem), rsAsk);
    // Cancel all given on the write-protected question also answers existing files, so the next
    // existing file is skipped unasked.
    answers.StoreAnswer(rcWriteProtected, eaCancelAll);
    EXPECT_EQ(answers.StepBeforeAsking(rcExisting), rsSkip);
}

TEST(ReplaceTexts, CategoryLineSizeAndDate) {
    struct Case {
        int category;
        const char* line;
        bool highlighted;
    } cases[] = {
        {rcExisting, "already contains a file:", false},
        {rcWriteProtected, "already contains a write protected file:", true},
        {rcHidden, "already contains a hidden file:", true},
        {rcSystem, "already contains a system file:", true},
    };
    for (const Case& c : cases) {
        const TReplaceCategoryTexts t = ReplaceCategoryTexts(c.category);
        // txt2 and txt3 complete the shared "already contains a " line; only the plain
        // existing-file case is not highlighted.
        EXPECT_EQ("already contains a " + t.txt2 + t.txt3, c.line);
        EXPECT_EQ(t.highlighted, c.highlighted);
    }
    // Sizes use dots between thousands, so 1048576 becomes "1.048.576 Byte".
    EXPECT_EQ(ReplaceSizeText(1048576), "1.048.576 Byte");
    EXPECT_EQ(ReplaceSizeText(0), "0 Byte");
    // A zero file time leaves only the label, with no date text after it.
    EXPECT_EQ(ReplaceDateText(0), "last modified:  ");
    const tandex::access::FileTime t = 129675496230000000ull;
    EXPECT_EQ(ReplaceDateText(t), "last modified:  " + tandex::access::FZFileTimeText(t));
}

}  // namespace
