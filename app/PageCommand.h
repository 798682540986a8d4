#pragma once

#include <string>
#include <vector>

// quillfog-page: writes the page the window writes after a Generate and a Save To File, for a web
// server's cron job. Its options are the table in PageCommand.cpp, which its usage shows.
//
// Runs the command with its arguments (the program's name left out) and returns its exit code:
// 0 when the page is written, with nothing printed; 1 for a count or seed that does not convert, a
// page that cannot be created or a failed write, each one line on standard error; 2 for a usage
// mistake, with the usage.
int RunPageCommand(const std::vector<std::string>& arguments);
