/*
 * Implements the retry policy shared by copies, comparisons and list loads: one retry counter per
 * side, read or write, and the last error and partly-file answers, all kept until Reset, with
 * limits and delays taken from the given settings or the program's. It also maps dialog button
 * results to answers and builds the error dialog's texts.
 */
#include "error_retry.h"

#include <QRandomGenerator>

#include "config/app_settings.h"
#include "config/sys_helpers.h"

namespace tandex::jobs {

void TErrorRetryPolicy::Reset() {
    ErrorAnswer = jobs::eaNo;
    PartlyAnswer = jobs::eaNo;
    retries_[0] = retries_[1] = 0;
}

void TErrorRetryPolicy::ResetRetries(int side) {
    // side & 1 keeps every side value inside the two counters, so any odd side counts as writing.
    retries_[side & 1] = 0;
}

void TErrorRetryPolicy::CountRetry(int side) {
    ++retries_[side & 1];
}

int TErrorRetryPolicy::RetryCount(int side) const {
    return retries_[side & 1];
}

namespace {

const config::TAppSettings& settingsOr(const config::TAppSettings* settings) {
    return settings ? *settings : config::AppSettings();
}

}  // namespace

bool TErrorRetryPolicy::RetriesExhausted(int side) const {
    return settingsOr(settings_).ESMaxRetry <= retries_[side & 1];
}

void TErrorRetryPolicy::ExhaustRetries(int side) {
    // Setting the counter to the limit makes RetriesExhausted true for that side until
    // ResetRetries.
    retries_[side & 1] = settingsOr(settings_).ESMaxRetry;
}

void TErrorRetryPolicy::RetryDelay() {
    const auto& s = settingsOr(settings_);
    config::WaitWithMessages(RetryDelayMs(s.ESMinRDelay, s.ESMaxRDelay, QRandomGenerator::global()->generate()));
}

void TErrorRetryPolicy::StoreAnswer(bool partly, int answer) {
    (partly ? PartlyAnswer : ErrorAnswer) = answer;
}

int RetryDelayMs(int minDelay, int maxDelay, quint32 random) {
    // Example: min 500, max 2000, random 1700 gives 500 + 1700 % 1500 = 700 ms, and a negative
    // minimum becomes 0.
    const int base = qMax(minDelay, 0);
    if (maxDelay <= base) return base;
    return base + int(random % quint32(maxDelay - base));
}

int ErrorAnswerOfResult(int modalResult) {
    switch (modalResult) {
    case erYes:
        return jobs::eaYes;
    case erNo:
        return jobs::eaNo;
    case erNoToAll:
        return jobs::eaNoAll;
    case erYesToAll:
        return jobs::eaYesAll;
    // erCancel, closing the window and any unknown result all end as cancel all.
    default:
        return jobs::eaCancelAll;
    }
}

TErrorDlgTexts ArrangeErrorTexts(const QString& errorText, bool partly, int remainingRetries) {
    TErrorDlgTexts t;
    // Example: "CheckDrive /mnt/x" gives operation "CheckDrive" and the folder wording; text
    // without a blank gives an empty operation.
    const qsizetype blank = errorText.indexOf(QLatin1Char(' '));
    const QString operation = blank < 0 ? QString() : errorText.left(blank);
    const bool checkDrive = operation == QLatin1String("CheckDrive");
    t.txt1 = QStringLiteral("was indicated by the ");
    t.txt2 = operation;
    t.txt3 = QStringLiteral(" operation for ") +
             (checkDrive ? QStringLiteral("folder:") : QStringLiteral("file:"));
    t.partlyNotice = partly;
    t.retryCountVisible = !partly;
    if (partly) {
        t.askKeep = QStringLiteral("Keep the partly file at the destination");
    } else {
        t.retryCount = QStringLiteral("Remaining Retries: ") + QString::number(remainingRetries);
        t.askKeep = (checkDrive ? QStringLiteral("Retry ") : QStringLiteral("Retry file ")) + operation;
    }
    return t;
}

}  // namespace tandex::jobs
