#pragma once
// A window started to compare two files ("/f LEFT RIGHT ... /gui") loads
// and compares them once it is made, on its second stage. The pair is
// loaded and compared on a thread of its own while the window is made
// instead, and the window's load takes it (jobs/pair_ahead.h).

#include <memory>

#include "jobs/batch_params.h"
#include "jobs/pair_ahead.h"

namespace tandex::app {

// Reads the settings the window's load reads the files under, sets the
// job's switches in a copy of them as the job sets them, and starts the
// load of the command line's pair; none for any other command line, a
// switch the job refuses, or when nothing can be loaded ahead (the window
// then loads the files as it would have). Before the application object,
// so that the load runs while it connects to the display; the window reads
// the settings again as it is made, and takes the load only when it finds
// them alike.
std::shared_ptr<jobs::TPairAhead> StartPairLoadAhead(jobs::TBatchParams& params);

}  // namespace tandex::app
