/*
 * Defines the run context's virtual destructor out of line, defaulted.
 */
#include "jobs/run_context.h"

namespace tandex::jobs {

TRunContext::~TRunContext() = default;

}  // namespace tandex::jobs
