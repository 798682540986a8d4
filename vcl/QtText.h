#pragma once

#include <QString>

#include <string>
#include <string_view>

// Between the program's single-byte texts and Qt's strings.

QString ToQString(std::string_view text);

// A character the code page cannot hold becomes '?'; a paragraph or line separator, as Qt's text
// documents hold line breaks, becomes CR LF.
std::string FromQString(const QString& text);
