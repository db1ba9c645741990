#pragma once
// One run of the folder pair list's readers over hostile input, shared by
// the libFuzzer targets and the tests that replay the inputs in data/ that
// once broke them.
//
// A pair-list input is the Params memo's comma text up to the first line
// break and the list file's bytes behind it: the memo's items must come
// back from their own comma text, every reader must end with each step
// taking text away, and the loaded list must hand out at most one pair an
// instruction. A session input is a session record: every field reads,
// and fields joined again read back as they were.

#include "jobs/cmp_folder_options.h"
#include "jobs/folder_pair_list.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

using namespace tandex::jobs;

namespace tandex::jobs::fuzz {

inline QString checkCommaText(const QString& text) {
    const QStringList lines = LinesOfCommaText(text);
    // Each item but a trailing empty one takes at least one character.
    if (lines.size() > text.size() + 1) return QStringLiteral("more items than characters");
    if (LinesOfCommaText(CommaText(lines)) != lines) return QStringLiteral("the items change on the way back");
    return QString();
}

// file: a path the run may overwrite.
inline QString runPairList(const QByteArray& input, const QString& file) {
    const qsizetype lineEnd = input.indexOf('\n');
    const QString memo = QString::fromUtf8(lineEnd < 0 ? input : input.left(lineEnd));
    const QByteArray content = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    if (QString failure = checkCommaText(memo); !failure.isEmpty()) return failure;

    QString rest = memo;
    for (qsizetype steps = 0; !rest.isEmpty(); ++steps) {
        const qsizetype before = rest.size();
        NextToken(rest);
        if (rest.size() >= before || steps > memo.size()) return QStringLiteral("a token took nothing");
    }

    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return QStringLiteral("the list file could not be written");
    f.close();
    TPairList list = LoadPairList(file, memo);
    if (list.Instructions.size() > kPairListMaxInstructions) return QStringLiteral("too many instructions kept");
    if (!list.Loaded() && !list.Instructions.isEmpty())
        return QStringLiteral("a list that failed to load kept instructions");
    for (qsizetype pairs = 0; list.Next < list.Instructions.size(); ++pairs) {
        if (pairs > list.Instructions.size()) return QStringLiteral("the pairs never end");
        const TFolderPair pair = NextPair(list);
        if (pair.LeftRoot.isEmpty() != pair.RightRoot.isEmpty())
            return QStringLiteral("a pair with one root");
        if (pair.LeftRoot.isEmpty() && pair.Error.isEmpty()) return QStringLiteral("an empty pair without an error");
    }
    return QString();
}

inline QString runSession(const QByteArray& input) {
    const QString session = QString::fromUtf8(input);
    QStringList fields;
    for (int n = 0; n < kSessionFieldCount; ++n) {
        fields << SessionField(session, n);
        (void)SessionBool(session, n);
        (void)SessionInt(session, n);
        (void)SessionInt64(session, n);
    }
    (void)SessionExcludedFolders(session);
    if (QString failure = checkCommaText(fields[sfPairListParams]); !failure.isEmpty()) return failure;
    const QString joined = JoinSessionFields(fields);
    for (int n = 0; n < kSessionFieldCount; ++n)
        if (SessionField(joined, n) != fields[n])
            return QStringLiteral("field %1 changes when the record is joined again").arg(n);
    return QString();
}

}  // namespace tandex::jobs::fuzz
