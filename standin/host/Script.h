#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "standin/Host.h"

namespace standin_host {

// Runs a host script line by line against `host`, printing results to
// `out`. Stops at the first error, printed to `err` as SCRIPT:LINE: message.
// Returns 0 on success, 1 on an error.
int RunScript(standin::Host& host, std::istream& script, const std::string& scriptName,
              std::ostream& out, std::ostream& err);

}  // namespace standin_host
