#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// What the programs without a window share around their work: how they print, and how a run ends.

// The bytes as they are, to the stream given.
void Print(std::FILE* to, std::string_view text);

// One line on standard error, "PROGRAM: message", the message's bytes as they are.
void PrintError(std::string_view programName, std::string_view message);

// Runs the command's work and returns its exit code: what the work returns; 2 for a usage mistake
// (EUsageError), its message and then the usage, made only then, on standard error; 1 for any other failure,
// one line on standard error: a failed write with the system's reason after the window's text ("Stream write
// error: No space left on device"), a folder that refuses the page named, "Out of memory".
int RunCommand(std::string_view programName, std::string (*usage)(), const std::function<int()>& work);
