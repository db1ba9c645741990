/*
 * Holds the process's parameters and finds switches among them, whatever their position. Switch
 * names match without ASCII case, and a value after ":" is kept in SwitchValue and SwitchNumber.
 * FindIntSwitch and CheckSwitchChars check those values. Console output goes to the device given
 * to the constructor, or to the process console. The first line written is preceded by the banner
 * whenever bannerPending_ is set.
 */
#include "batch_params.h"

#include "console_out.h"

namespace tandex::jobs {

namespace {

// Only A to Z fold: parameters are paths and values, not words.
QString lowerAscii(const QString& text) {
    QString s = text;
    for (QChar& c : s)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return s;
}

}  // namespace

TBatchParams::TBatchParams(QIODevice* console) : console_(console) {}

TBatchParams::~TBatchParams() = default;

void TBatchParams::StoreParams(const QStringList& arguments) {
    CmdParams.fill(QString());
    const int n = qMin(int(arguments.size()), kCmdParamCount);
    for (int i = 0; i < n; ++i) CmdParams[size_t(i)] = arguments[i];
    // Parameter 0 is the program, so five arguments give a count of 4; arguments past the
    // twentieth are dropped.
    paramCount_ = qMax(0, n - 1);
}

QString TBatchParams::GetParam(int index) const {
    if (index < 0 || index >= kCmdParamCount) return {};
    return lowerAscii(CmdParams[size_t(index)]);
}

QString TBatchParams::GetParamAsTyped(int index) const {
    if (index < 0 || index >= kCmdParamCount) return {};
    return CmdParams[size_t(index)];
}

bool TBatchParams::FindSwitch(const QString& name) {
    for (int i = 1; i < kCmdParamCount; ++i) {
        const QString& param = CmdParams[size_t(i)];
        if (param.isEmpty()) continue;
        const qsizetype colon = param.indexOf(u':');
        // Only the part before ":" is folded, so the name must be given in lower case. The first
        // parameter that matches wins.
        if (lowerAscii(colon < 0 ? param : param.left(colon)) != name) continue;
        SwitchPos = i;
        // SwitchValue and SwitchNumber are set only when a ":" is present.
        if (colon >= 0) {
            SwitchValue = param.mid(colon + 1);
            bool ok = false;
            const int number = SwitchValue.toInt(&ok);
            // A value that is not a number, or is empty as in "/tol:", gives -1, which
            // FindIntSwitch rejects.
            SwitchNumber = ok ? number : -1;
        }
        return true;
    }
    SwitchPos = -1;
    return false;
}

bool TBatchParams::FindIntSwitch(const QString& name, int upperBound, int& target) {
    if (!FindSwitch(name)) return true;
    if (SwitchNumber < 0 || SwitchNumber > upperBound) {
        BatchError(QStringLiteral("Parameter out of range"), SwitchPos);
        return false;
    }
    target = SwitchNumber;
    return true;
}

bool TBatchParams::CheckSwitchChars(const QString& allowed) const {
    // An empty value passes.
    for (QChar c : SwitchValue)
        if (!allowed.contains(c)) return false;
    return true;
}

void TBatchParams::BatchError(const QString& message, int index) {
    QString line = QStringLiteral("ERROR: ") + message;
    // Index 0 names the program and is never appended.
    if (index > 0 && index < kCmdParamCount) line += QStringLiteral(": ") + CmdParams[size_t(index)];
    ConsoleWriteLn(line);
    exitCode_ = 9;
}

bool TBatchParams::ConsoleAttached() const {
    return console_ ? console_->isWritable() : jobs::ConsoleAttached();
}

bool TBatchParams::ConsoleIsTerminal() const {
    // A device given to the constructor is never a terminal.
    return !console_ && jobs::ConsoleIsTerminal();
}

void TBatchParams::ConsoleWriteBytes(const QByteArray& lines) {
    if (bannerPending_) {
        // The flag is cleared before the banner is written, so the ConsoleWriteLn call below does
        // not come back here to write it again.
        bannerPending_ = false;
        ConsoleWriteLn(BatchBanner());
    }
    if (!console_) {
        jobs::ConsoleWriteBytes(lines);
        return;
    }
    // A device that is not writable drops the lines.
    if (console_->isWritable()) console_->write(lines);
}

void TBatchParams::ConsoleWriteLn(const QString& text) { ConsoleWriteBytes(ConsoleLineBytes(text)); }

}  // namespace tandex::jobs
