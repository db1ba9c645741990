/*
 * Starts, at the program's start, the walk of a window "/d" job's left tree so the folder job can
 * take it over later. StartWalkAhead normalizes both roots, builds a walk plan from default
 * settings and starts a pre-scan that feeds a fresh scan list. When the run covers subfolders on
 * both sides and the right root is local, it also starts a reader of the right tree.
 * WalkAheadMatches lets the job check that the walk is the one it would begin.
 */
#include "jobs/walk_ahead.h"

#include "access/access_slots.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/local_names.h"

#include <sys/stat.h>

#include <utility>

namespace tandex::jobs {

TWalkAhead::~TWalkAhead() = default;

// True only when the path classifies as local, maps to a local path, and stat reports a directory;
// an archive or missing path gives false.
bool IsLocalFolderRoot(const QString& root) {
    if (access::FZClassifyPath(root) != access::locLocal) return false;
    QString local;
    if (!access::FZLocalPathOf(root, local)) return false;
    struct stat st;
    return ::stat(config::LocalNameFromText(local).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<TWalkAhead> StartWalkAhead(const TFolderJobInput& input) {
    if (input.Left.isEmpty() || input.Right.isEmpty()) return nullptr;
    auto walk = std::make_unique<TWalkAhead>();
    walk->Root = input.Left;
    walk->OtherRoot = input.Right;
    access::FZNormalizeFolder(walk->Root);
    access::FZNormalizeFolder(walk->OtherRoot);
    // Checked after normalizing, so the check and a later WalkAheadMatches see the same root text.
    if (!IsLocalFolderRoot(walk->Root)) return nullptr;
    walk->IncludeMasks = input.IncludeMasks;
    walk->ExcludeMasks = input.ExcludeMasks;
    walk->ExcludedFolders = input.ExcludedFolders;
    config::TAppSettings defaults;
    defaults.SetDefaults(QString());
    walk->Plan = PlanWalk(defaults, walk->IncludeMasks, walk->ExcludeMasks, walk->ExcludedFolders,
                          input.Options.Subfolders, input.Options.CheckBoth);
    // The window's run compares its roots, never a pair list.
    walk->List = std::make_unique<engine::TScanList>(false);
    walk->Walk = std::make_unique<TPreScanFolder>();
    TPreScanFolder& scan = *walk->Walk;
    scan.Root = walk->Root;
    scan.OtherRoot = walk->OtherRoot;
    scan.IncludeMasks = walk->IncludeMasks;
    scan.ExcludeMasks = walk->ExcludeMasks;
    scan.ExcludedFolders = walk->ExcludedFolders;
    scan.ScanList = walk->List.get();
    scan.CheckBoth = input.Options.CheckBoth;
    scan.Plan = walk->Plan;
    scan.CountApart(input.Options.Subfolders);
    scan.Start();
    if (input.Options.Subfolders && input.Options.CheckBoth && IsLocalFolderRoot(walk->OtherRoot)) {
        // Stats are needed unless content is compared (Content above 0) and the filter judges
        // files by name alone; for example, Content 1 with such a filter reads no file stats.
        const bool fileStats = input.Options.Content <= 0 || !walk->Plan.Filter->FilesByNameAlone();
        walk->Right = std::make_unique<TRightAhead>(walk->OtherRoot, walk->Plan.Filter->Masks,
                                                    TRightAhead::kHeldEntries, fileStats);
        walk->Right->Start();
    }
    return walk;
}

// Only roots, masks and plan are compared; List, Walk and Right play no part.
bool WalkAheadMatches(const TWalkAhead& ahead, const TWalkAhead& wanted) {
    return ahead.Root == wanted.Root && ahead.OtherRoot == wanted.OtherRoot &&
           ahead.IncludeMasks == wanted.IncludeMasks && ahead.ExcludeMasks == wanted.ExcludeMasks &&
           ahead.ExcludedFolders == wanted.ExcludedFolders && SameWalkPlan(ahead.Plan, wanted.Plan);
}

}  // namespace tandex::jobs
