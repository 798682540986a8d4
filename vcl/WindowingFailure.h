#pragma once

#include <string>
#include <vector>

// A message Qt gave while its windowing system started.
struct TPlatformMessage {
    std::string category; // empty where the message has none
    std::string text;
};

// The environment that says where the windowing systems are; an empty value is one not set.
struct TDisplaySettings {
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string runtimeDir;     // XDG_RUNTIME_DIR, where the Wayland socket is
    std::string display;        // DISPLAY
};

// Why no window can open, where Qt's messages show that each windowing system it tried is missing
// (no compositor or X server to reach, or no Qt plugin for it), in the order it tried them: e.g.
// "no Wayland compositor at WAYLAND_DISPLAY=wayland-1, and no X display is set (DISPLAY is empty)".
// Empty where any other cause shows: then Qt's own messages name it.
std::string MissingWindowingSystems(const std::vector<TPlatformMessage>& messages,
                                    const TDisplaySettings& settings);
