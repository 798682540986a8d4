#pragma once

#include <string>
#include <string_view>

// The application title: the executable's name without its folder and without everything from
// its first "." on, every character after the first in lower case.
std::string ApplicationTitleFromExeName(std::string_view exePath);

// A failure's message as the error box shows it: with a closing "." unless it already ends in
// one, or in a character that sorts before it.
std::string ErrorBoxText(std::string message);
