/*
 * Turns the messages Qt's platform layer logged into one reason why no window could be opened,
 * naming the display variables read into settings. Each recognised message adds its reason once,
 * joined with ", and ", and unrecognised messages are skipped. An empty result means no reason
 * could be given.
 */
#include "vcl/WindowingFailure.h"

#include <string_view>

namespace {

bool StartsWith(std::string_view text, std::string_view start)
{
    // substr clamps to the text's length, so a text shorter than start compares unequal.
    return text.substr(0, start.size()) == start;
}

std::string NoCompositor(const TDisplaySettings& settings)
{
    // The runtime directory is checked before the display name, so only one cause is reported.
    if (settings.runtimeDir.empty())
        return "no Wayland compositor can be reached (XDG_RUNTIME_DIR is not set)";
    if (settings.waylandDisplay.empty())
        return "no Wayland compositor at wayland-0 (WAYLAND_DISPLAY is not set)";
    return "no Wayland compositor at WAYLAND_DISPLAY=" + settings.waylandDisplay;
}

std::string NoXDisplay(const TDisplaySettings& settings)
{
    if (settings.display.empty())
        return "no X display is set (DISPLAY is empty)";
    return "no X display could be opened at DISPLAY=" + settings.display;
}

} // namespace

std::string MissingWindowingSystems(const std::vector<TPlatformMessage>& messages,
                                    const TDisplaySettings& settings)
{
    constexpr std::string_view NotFound = "Could not find the Qt platform plugin \"";
    std::string reasons;
    const auto add = [&reasons](const std::string& reason) {
        // A reason already in the text is not added again, so repeated messages give it once.
        if (reasons.find(reason) == std::string::npos)
            reasons += (reasons.empty() ? "" : ", and ") + reason;
    };
    for (const auto& [category, text] : messages) {
        if (category.empty() && StartsWith(text, "Failed to create wl_display")) {
            add(NoCompositor(settings));
        } else if (category == "qt.qpa.xcb" && StartsWith(text, "could not connect to display")) {
            add(NoXDisplay(settings));
        } else if (category == "qt.qpa.plugin" && StartsWith(text, NotFound)) {
            // A platform no plugin is installed for: only Wayland's is a package of its own.
            if (!StartsWith(text.substr(NotFound.size()), "wayland\""))
                return {};
            add("no Wayland plugin is installed (qt6-wayland)");
        }
    }
    // This is empty when no message was recognised.
    return reasons;
}
