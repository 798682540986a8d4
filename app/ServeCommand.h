#pragma once

#include <string>
#include <vector>

// quillfog-serve: serves an endless maze of address pages to harvesting robots, and decodes the
// tagged addresses it gave out. Its options are the table in ServeCommand.cpp, which its usage
// shows.
//
// Runs the command with its arguments (the program's name left out) and returns its exit code:
// 0 once the server has been stopped by SIGTERM or SIGINT, or when every address given to
// --decode decoded; 1 for a value that does not convert or is out of range, a key file that cannot
// be used, an address that cannot be listened on, or an address that did not decode; 2 for a
// usage mistake, with the usage.
int RunServeCommand(const std::vector<std::string>& arguments);
