#pragma once
// A run on objects of its own (config/thread_objects.h) has the folder
// comparison's state of its own too: the comparison's and the walk's
// program-wide state, the run logs and the error dialog. The accessors
// (FolderCompare(), PreScan(), RunLogs(), errorDialog()) give the calling
// thread's where it has them; a pointer left null is the program's.

#include "config/thread_objects.h"

namespace tandex::jobs {

struct TFolderCompareState;
struct TPreScanState;
class TRunLogs;
class ErrorDialogServices;

class TRunThreadObjects : public config::TThreadObjects {
public:
    TFolderCompareState* Compare = nullptr;
    TPreScanState* Walk = nullptr;
    TRunLogs* Logs = nullptr;
    ErrorDialogServices* Errors = nullptr;
};

// The calling thread's, null when it works on the program's.
const TRunThreadObjects* ThreadRunObjects();

}  // namespace tandex::jobs
