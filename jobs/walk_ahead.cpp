#include "jobs/walk_ahead.h"

#include "access/access_slots.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/local_names.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace tandex::jobs {

namespace {

std::mutex aheadMutex;
std::unique_ptr<TWalkAhead> ahead;

}  // namespace

bool IsLocalFolderRoot(const QString& root) {
    if (access::FZClassifyPath(root) != access::locLocal) return false;
    QString local;
    if (!access::FZLocalPathOf(root, local)) return false;
    struct stat st;
    return ::stat(config::LocalNameFromText(local).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

const engine::TScanList* StartWalkAhead(const TFolderJobInput& input) {
    if (input.Left.isEmpty() || input.Right.isEmpty()) return nullptr;
    auto walk = std::make_unique<TWalkAhead>();
    walk->Root = input.Left;
    walk->OtherRoot = input.Right;
    access::FZNormalizeFolder(walk->Root);
    access::FZNormalizeFolder(walk->OtherRoot);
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
        const bool fileStats = input.Options.Content <= 0 || !walk->Plan.Filter->FilesByNameAlone();
        walk->Right = std::make_unique<TRightAhead>(walk->OtherRoot, walk->Plan.Filter->Masks,
                                                    TRightAhead::kHeldEntries, fileStats);
        walk->Right->Start();
    }
    const engine::TScanList* list = walk->List.get();
    const std::lock_guard lock(aheadMutex);
    ahead = std::move(walk);
    return list;
}

std::unique_ptr<TWalkAhead> TakeWalkAhead(const TWalkAhead& wanted) {
    std::unique_ptr<TWalkAhead> taken;
    {
        const std::lock_guard lock(aheadMutex);
        taken = std::move(ahead);
    }
    if (!taken) return nullptr;
    const bool same = taken->Root == wanted.Root && taken->OtherRoot == wanted.OtherRoot &&
                      taken->IncludeMasks == wanted.IncludeMasks && taken->ExcludeMasks == wanted.ExcludeMasks &&
                      taken->ExcludedFolders == wanted.ExcludedFolders && SameWalkPlan(taken->Plan, wanted.Plan);
    // A walk that differs ends here: the walk stops before its list goes.
    if (!same) return nullptr;
    return taken;
}

void DropWalkAhead() {
    std::unique_ptr<TWalkAhead> dropped;
    const std::lock_guard lock(aheadMutex);
    dropped = std::move(ahead);
}

bool WalkAheadWaiting() {
    const std::lock_guard lock(aheadMutex);
    return ahead != nullptr;
}

}  // namespace tandex::jobs
