// Public: the entry of tesmo-cli, the manager's jobs from a shell. Shared by main.cpp and
// the tests.
#pragma once

namespace cli {

// Parses the command line, runs one command and returns the exit status: 0 when every
// selected terminal succeeded, 1 when some failed, 2 for a usage error.
int runCli(int argc, char** argv);

} // namespace cli
