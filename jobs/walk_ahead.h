#pragma once
// A folder comparison that a command line starts in the window
// ("/d LEFT RIGHT ... /gui") waits a tenth of a second for the window
// program to load before its folder window begins the walk. The program
// begins the walk of the left tree at its start instead and hands it to the
// window, which hands it to the folder job of the command line's run
// (TFolderJob::TakeWalkAhead); that job takes it over when the walk it
// would begin is the same one (same roots, masks and switches, same
// choices of the settings), and stops and drops it otherwise. The walk
// counts apart until then, so nothing the starting window does touches it.

#include "engine/pane_stores.h"
#include "jobs/folder_job_input.h"
#include "jobs/prescan.h"
#include "jobs/right_ahead.h"

#include <QString>

#include <memory>

#include "config/core_api.h"

namespace tandex::jobs {

struct TWalkAhead {
    TWalkAhead() = default;
    // Stops the walk and the reader, then frees the list; out of line, so
    // that whoever holds one drops it without the walk's own code.
    TANDEX_CORE_API ~TWalkAhead();
    TWalkAhead(const TWalkAhead&) = delete;
    TWalkAhead& operator=(const TWalkAhead&) = delete;

    // Normalised, as the folder job normalises its roots.
    QString Root, OtherRoot;
    QString IncludeMasks, ExcludeMasks, ExcludedFolders;
    // Made of the default settings: the program has read none yet.
    TWalkPlan Plan;
    std::unique_ptr<engine::TScanList> List;
    std::unique_ptr<TPreScanFolder> Walk;
    // The right tree's listings, when the run scans a local right tree
    // for the files only it holds.
    std::unique_ptr<TRightAhead> Right;
};

// Begins the walk of a window's "/d" job (TBatchParams::WindowFolderJobInput)
// when its left root is a local folder; anything else is left to the
// folder window. Returns the walk begun, or none.
TANDEX_CORE_API std::unique_ptr<TWalkAhead> StartWalkAhead(const TFolderJobInput& input);

// Whether the walk ahead is the one the folder job would begin, which
// wanted describes (Plan, roots and masks; List and Walk unused).
bool WalkAheadMatches(const TWalkAhead& ahead, const TWalkAhead& wanted);

// A local folder, which a walk or reader ahead of the loop can list; a
// root that is no folder (an archive, a missing path) is the window's or
// the job's to report.
bool IsLocalFolderRoot(const QString& root);

}  // namespace tandex::jobs
