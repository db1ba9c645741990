/*
 * Keeps the replace dialog's answers, one atomic per category, and turns them into the writer's
 * steps. StoreAnswer records what the dialog returns, StepBeforeAsking tells whether to ask, and
 * StepAfterAsking whether to overwrite. The text and verdict functions hold no state.
 */
#include "replace_rules.h"

#include "access/file_times.h"
#include "config/num_format.h"

namespace tandex::jobs {

namespace {

constexpr jobs::TColor kBlack = 0x000000;
constexpr jobs::TColor kRed = 0x0000FF;

// Guards every index into answers_.
bool validCategory(int category) { return category >= 0 && category < kReplaceCategories; }

}  // namespace

void TReplaceAnswers::ResetAnswers() {
    for (auto& a : answers_) a.store(jobs::eaNo);
}

int TReplaceAnswers::Answer(int category) const {
    // An out-of-range category reads as No, which StepBeforeAsking turns into asking.
    return validCategory(category) ? answers_[category].load() : int(jobs::eaNo);
}

void TReplaceAnswers::SetAnswer(int category, int answer) {
    if (validCategory(category)) answers_[category].store(quint8(answer));
}

void TReplaceAnswers::StoreAnswer(int category, int answer) {
    if (answer == jobs::eaCancelAll) {
        // Every slot gets Cancel all, so each later category falls to the default case and is
        // skipped without asking.
        for (auto& a : answers_) a.store(jobs::eaCancelAll);
        return;
    }
    SetAnswer(category, answer);
}

TReplaceStep TReplaceAnswers::StepBeforeAsking(int category) const {
    switch (Answer(category)) {
    case jobs::eaNo:
    case jobs::eaYes:
        return rsAsk;
    case jobs::eaYesAll:
        return rsReplace;
    // Any other answer, Cancel all among them, skips the file without asking.
    default:
        return rsSkip;
    }
}

TReplaceStep TReplaceAnswers::StepAfterAsking(int category) const {
    const int answer = Answer(category);
    return answer == jobs::eaYes || answer == jobs::eaYesAll ? rsReplace : rsSkip;
}

TReplaceCategoryTexts ReplaceCategoryTexts(int category) {
    static const char* const names[kReplaceCategories] = {"", "write protected", "hidden", "system"};
    // The existing file and out-of-range categories get no word, and "file:" without its leading
    // space.
    if (category <= rcExisting || category >= kReplaceCategories)
        return {QString(), QStringLiteral("file:"), false};
    return {QLatin1String(names[category]), QStringLiteral(" file:"), true};
}

QString ReplaceSizeText(qint64 size) { return config::Int64ToGroupedStr(size, 0, true) + QStringLiteral(" Byte"); }

QString ReplaceDateText(access::FileTime time) {
    return QStringLiteral("last modified:  ") + (time == 0 ? QString() : access::FZFileTimeText(time));
}

TReplaceVerdict ReplaceTimeVerdict(access::FileTime replacing, access::FileTime existing) {
    const int order = access::FZCompareFileTimes(replacing, existing);
    // A positive order gives the red, flashing warning; a negative or equal order gives plain
    // black.
    if (order > 0) return {QStringLiteral("with this OLDER file:"), kRed, true};
    if (order < 0) return {QStringLiteral("with this newer file:"), kBlack, false};
    return {QStringLiteral("with this file:"), kBlack, false};
}

}  // namespace tandex::jobs
