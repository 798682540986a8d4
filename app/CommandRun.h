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

// Gives each of standard input, output and error that the program was started with closed a
// descriptor on /dev/null, so that no file or socket it opens takes that number and receives what is
// meant for it. Opened the other way round from the stream's use, so that a write to a closed
// output still fails as it would have. Called by RunCommand first.
void HoldClosedStandardDescriptors();

// Runs the command's work and returns its exit code: what the work returns; 2 for a usage mistake
// (EUsageError), its message and then the usage, made only then, on standard error; 1 for any other failure,
// one line on standard error: a failed write with the system's reason after the window's text ("Stream write
// error: No space left on device"), a folder that refuses the page named, "Out of memory".
int RunCommand(std::string_view programName, std::string (*usage)(), const std::function<int()>& work);
