#pragma once
// What a folder job compares, as one value: made by the command line or
// the folder window's options, taken by the job and by the walk ahead.

#include <QString>

#include "access/access_types.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"

namespace tandex::jobs {

// What a folder job compares: the two roots as given, or the pairs of a
// folder pair list, the masks and the options.
struct TFolderJobInput {
    TFolderJobMode Mode = TFolderJobMode::Batch;
    QString Left, Right;
    // The left folder as the user typed it, for the messages; empty: Left.
    QString LeftShown;
    QString IncludeMasks = QStringLiteral("*");
    QString ExcludeMasks, ExcludedFolders;
    TCompareOptions Options;
    // A folder pair list (its file, and the Params memo as comma text),
    // compared in place of the roots.
    bool UsePairList = false;
    QString PairList, PairListParams;
    // A slot handed over with the left root, which the walk takes, or
    // FZNoSlot.
    int Slot = access::FZNoSlot;
    // The result lists the differing entries ("/ld").
    bool ListDiffering = false;
};

}  // namespace tandex::jobs
