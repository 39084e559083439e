// The demo site of scripts/run.sh (scripts/demo-site.fleet started with the options of
// scripts/demo-fleet.args), for tests that check what a new user sees against it. The
// terminals are read with the simulator's own fleet reader, so a test's expectations
// follow the file.
#pragma once

#include "terminal.h"

#include <string>
#include <utility>
#include <vector>

namespace demo_site {

// scripts/ of the source tree (TESMO_SOURCE_DIR).
std::string scriptsDir();

// terminal-sim's command line for the site: `program`, then scripts/demo-fleet.args with
// the fleet file's path made absolute.
std::vector<std::string> simulatorArgv(const std::string& program);

// The site's terminals; empty with the reason in *error when the file cannot be read.
sim::Fleet terminals(std::string* error);

// A key the terminal reports, or "".
std::string key(const sim::Terminal& t, const char* name);
// A terminal setting ("@arch"...), or `otherwise`.
std::string setting(const sim::Terminal& t, const char* name, const std::string& otherwise);
// Its installed apps ("@app" lines): name and version, in file order.
std::vector<std::pair<std::string, std::string>> apps(const sim::Terminal& t);
// False for the terminals the site has for failure texts on REST: one that holds its
// answers back (@answer-delay) and one reporting an address on another subnet.
bool answersRestPromptly(const sim::Terminal& t);

} // namespace demo_site
