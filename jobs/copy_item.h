#pragma once
// One file of a copy run, made once where the file is picked (a row of the
// folder view, a line of a job list) and handed on whole.

#include <QString>
#include <QtGlobal>

namespace tandex::jobs {

struct TCopyItem {
    // The folders end with their separator; the names hold no folder part
    // of the row's own.
    QString SrcFolder, SrcName;
    QString DstFolder, DstName;
    qint64 Size = 0;
    // The folder view's row the file stands in, which shows its result.
    int Row = 0;
};

}  // namespace tandex::jobs
