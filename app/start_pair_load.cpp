#include "start_pair_load.h"

#include "access/text_files.h"
#include "config/app_settings.h"
#include "jobs/program_settings.h"

namespace tandex::app {

std::shared_ptr<jobs::TPairAhead> StartPairLoadAhead(jobs::TBatchParams& params) {
    if (params.BatchMode() || params.ParamCount() < 3 || params.GetParam(1) != QLatin1String("/f")) return nullptr;
    // The window reads the settings again as it is made; what the load
    // ahead needs of them stands before it: the archives' names, and the
    // tabs and line lengths of the texts, which the window sets likewise.
    { const jobs::ProgramSettings settings; }
    jobs::ApplyStartSettings();
    const config::TAppSettings& s = config::AppSettings();
    access::FZSetTabSize(s.TETabSize, s.TEMaxColumns);
    return jobs::TPairAhead::StartFileJob(params);
}

}  // namespace tandex::app
