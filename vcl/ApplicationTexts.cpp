/*
 * Derives the window title from the executable's path and gives error messages their closing full
 * stop.
 */
#include "vcl/ApplicationTexts.h"

#include "rtl/TextCase.h"

std::string ApplicationTitleFromExeName(std::string_view exePath)
{
    const auto slash = exePath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? exePath : exePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    // The first character keeps its case: "QUILLFOG.bin" gives "Quillfog".
    if (title.size() > 1)
        LowerCase(std::span<char>(title).subspan(1));
    return title;
}

std::string ErrorBoxText(std::string message)
{
    // "Failed" becomes "Failed.", while "Failed!" stays as it is, since '!' sorts before '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}
