// Inside the log: the record table as the configuration reader and the
// channels share it. Not for use outside the log's own files.
#pragma once

#include <string_view>

#include "tovik/log.h"

namespace tovik::detail {

// The record of a name when it has one ("!" and "*" always do), else null.
LogLevelRecord* find_log_level_record(std::string_view name);
// Every named record becomes a copy of "*".
void overwrite_log_records_with_default();
// Every record back to its start state.
void reset_log_records();
// True the first time only: the configuration is still to be read.
bool take_log_config_pending();

}  // namespace tovik::detail
