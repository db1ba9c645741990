#pragma once
// The switches a comparison of the panes runs under, as the settings give
// them: the window's loads, recomparisons and edits take them from here;
// the command line composes its own from the settings and its switches.

#include "config/core_api.h"
#include "engine/compare/compare_options.h"

namespace tandex::config {
struct TAppSettings;
}

namespace tandex::engine {

TANDEX_CORE_API TextCompareOptions TextCompareOptionsFromSettings();
// The same of settings held apart from the program's.
TextCompareOptions TextCompareOptionsFromSettings(const config::TAppSettings& settings);
// The columns the settings leave out of the comparison: the ignored-column
// list when its switch is on (out of force when it stops at a bad item),
// else none.
ColumnMask BuildColumnMask();
ColumnMask BuildColumnMask(const config::TAppSettings& settings);

}  // namespace tandex::engine
