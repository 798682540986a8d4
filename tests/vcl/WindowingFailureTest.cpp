/*
 * Checks that MissingWindowingSystems reads the messages Qt logs as its platform plugins fail,
 * together with the display settings, and gives one reason that names each windowing system tried
 * and what it lacked. The messages are kept in the order Qt emits them, and the reasons are joined
 * by ", and" in that same order. An empty reason is expected whenever the messages show a cause
 * the function does not name.
 */
#include "vcl/WindowingFailure.h"

#include <gtest/gtest.h>

namespace {

// What Qt 6 says as each windowing system fails.
const TPlatformMessage NoWlDisplay{"", "Failed to create wl_display (No such file or directory)"};
const TPlatformMessage WaylandNotLoaded{
    "qt.qpa.plugin", "Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found."};
// "Could not find" means the plugin is absent, which the expected reason reports as a missing
// qt6-wayland package, while "Could not load" pairs with a failed connection.
const TPlatformMessage NoWaylandPlugin{"qt.qpa.plugin",
                                       "Could not find the Qt platform plugin \"wayland\" in \"\""};
const TPlatformMessage NoXServer{"qt.qpa.xcb", "could not connect to display :199"};
const TPlatformMessage XcbNotLoaded{
    "qt.qpa.plugin", "Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."};
// Every non-empty case below ends with this message.
const TPlatformMessage NoPlatform{
    "default", "This application failed to start because no Qt platform plugin could be initialized."};

} // namespace

TEST(MissingWindowingSystems, NamesEachSystemTriedAndWhatItLacks)
{
    // The expectations show the field order as WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DISPLAY. For
    // example, {"wayland-1", "", ""} yields "XDG_RUNTIME_DIR is not set".
    const TDisplaySettings everything{"wayland-1", "/run/user/1000", ":199"};
    // Cases with an empty reason have an unknown plugin name, an xcb load failure with no failed
    // connection before it, or no messages at all.
    const struct {
        const char* name;
        std::vector<TPlatformMessage> messages;
        TDisplaySettings settings;
        const char* reason;
    } cases[] = {
        {"X only, no DISPLAY",
         {NoXServer, XcbNotLoaded, NoPlatform},
         {"", "/run/user/1000", ""},
         "no X display is set (DISPLAY is empty)"},
        {"X only, DISPLAY unreachable",
         {NoXServer, XcbNotLoaded, NoPlatform},
         everything,
         "no X display could be opened at DISPLAY=:199"},
        {"Wayland only",
         {NoWlDisplay, WaylandNotLoaded, NoPlatform},
         everything,
         "no Wayland compositor at WAYLAND_DISPLAY=wayland-1"},
        {"Wayland, no WAYLAND_DISPLAY",
         {NoWlDisplay, WaylandNotLoaded, NoPlatform},
         {"", "/run/user/1000", ""},
         "no Wayland compositor at wayland-0 (WAYLAND_DISPLAY is not set)"},
        {"Wayland, no runtime folder",
         {NoWlDisplay, WaylandNotLoaded, NoPlatform},
         {"wayland-1", "", ""},
         "no Wayland compositor can be reached (XDG_RUNTIME_DIR is not set)"},
        {"Wayland then X",
         {NoWlDisplay, WaylandNotLoaded, NoXServer, XcbNotLoaded, NoPlatform},
         everything,
         "no Wayland compositor at WAYLAND_DISPLAY=wayland-1, and no X display could be opened at "
         "DISPLAY=:199"},
        {"no Wayland plugin, then X",
         {NoWaylandPlugin, NoXServer, XcbNotLoaded, NoPlatform},
         {"", "/run", ""},
         "no Wayland plugin is installed (qt6-wayland), and no X display is set (DISPLAY is empty)"},
        {"an unknown platform",
         {{"qt.qpa.plugin", "Could not find the Qt platform plugin \"bogus\" in \"\""}, NoPlatform},
         everything,
         ""},
        {"an unknown platform, then X",
         {{"qt.qpa.plugin", "Could not find the Qt platform plugin \"wayland-egl\""}, NoXServer, NoPlatform},
         everything,
         ""},
        {"a plugin that fails for another cause", {XcbNotLoaded, NoPlatform}, everything, ""},
        {"nothing said", {}, everything, ""},
    };
    // The case name travels with each failure, so one wrong case does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ(MissingWindowingSystems(c.messages, c.settings), c.reason) << c.name;
}
