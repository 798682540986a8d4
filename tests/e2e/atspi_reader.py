#!/usr/bin/python3
"""Stands in for a screen reader on the accessibility bus (AT-SPI), for the end-to-end tests.

  atspi_reader.py listen LOG   registers with the registry as a listener for text changes and caret
                               moves, as a screen reader does, and writes one line to LOG for each
                               such event: its kind, its offset and the length of its text; runs
                               until stopped
  atspi_reader.py names        prints the program's window, text area and count field: role, name
                               and, for the field, what it is labelled by
  atspi_reader.py present      exits 0 once the program is on the bus with its window
  atspi_reader.py view         prints what a reader sees of the text area now: its character count,
                               the caret's offset and the line at the caret
  atspi_reader.py selection    prints the text area's character count and its selection

Exits 1 with a message when the program is not on the bus or does not answer.
"""
import signal
import sys

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
REGISTRY = "org.a11y.atspi.Registry"
LINE_START = 5
LABELLED_BY = 2
PROGRAM = "quillfog"


def a11y_bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


# A program busy with a long command answers once it is done: it is slow, not gone. Calls wait for
# it this long instead of D-Bus's 25 s.
BUSY = 600


def prop(bus, ref, interface, name):
    return bus.get_object(ref[0], ref[1]).Get(interface, name, dbus_interface="org.freedesktop.DBus.Properties",
                                              timeout=BUSY)


def children(bus, ref):
    return [(str(c[0]), str(c[1])) for c in bus.get_object(*ref).GetChildren(dbus_interface=ACCESSIBLE, timeout=BUSY)]


def role_name(bus, ref):
    return str(bus.get_object(*ref).GetRoleName(dbus_interface=ACCESSIBLE, timeout=BUSY))


def name(bus, ref):
    return str(prop(bus, ref, ACCESSIBLE, "Name"))


def program(bus):
    root = (REGISTRY, "/org/a11y/atspi/accessible/root")
    for app in children(bus, root):
        try:
            if name(bus, app) == PROGRAM:
                return app
        except dbus.DBusException:
            continue
    sys.exit(f"{PROGRAM} is not on the accessibility bus")


def walk(bus, ref, depth=0):
    yield ref
    if depth < 6:
        for child in children(bus, ref):
            yield from walk(bus, child, depth + 1)


def find(bus, role, wanted_name=None):
    for ref in walk(bus, program(bus)):
        if role_name(bus, ref) == role and (wanted_name is None or name(bus, ref) == wanted_name):
            return ref
    sys.exit(f"no {role} {wanted_name or ''} in {PROGRAM}'s tree")


def listen(log_path):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = a11y_bus()
    log = open(log_path, "a", buffering=1)

    def changed(kind, detail1, detail2, data, *rest):
        log.write(f"text-changed:{kind} {int(detail1)} {int(detail2)} {len(str(data))}\n")

    def caret(kind, detail1, *rest):
        log.write(f"caret-moved {int(detail1)}\n")

    bus.add_signal_receiver(changed, "TextChanged", "org.a11y.atspi.Event.Object")
    bus.add_signal_receiver(caret, "TextCaretMoved", "org.a11y.atspi.Event.Object")
    registry = bus.get_object(REGISTRY, "/org/a11y/atspi/registry")
    for event in ("object:text-changed", "object:text-caret-moved"):
        registry.RegisterEvent(event, dbus.Array([], signature="s"), "", dbus_interface="org.a11y.atspi.Registry")
    log.write("listening\n")
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    loop.run()


def names():
    bus = a11y_bus()
    window = find(bus, "frame")
    print(f"window: {role_name(bus, window)} \"{name(bus, window)}\"")
    area = find(bus, "text", "Addresses")
    print(f"text area: {role_name(bus, area)} \"{name(bus, area)}\"")
    field = find(bus, "text", "Tedad :")
    labels = [name(bus, (str(t[0]), str(t[1])))
              for kind, targets in bus.get_object(*field).GetRelationSet(dbus_interface=ACCESSIBLE, timeout=BUSY)
              if kind == LABELLED_BY for t in targets]
    print(f"count field: {role_name(bus, field)} \"{name(bus, field)}\" labelled by {labels}")


def view():
    bus = a11y_bus()
    area = find(bus, "text", "Addresses")
    count = int(prop(bus, area, TEXT, "CharacterCount"))
    caret = int(prop(bus, area, TEXT, "CaretOffset"))
    line, start, end = bus.get_object(*area).GetTextAtOffset(caret, dbus.UInt32(LINE_START), dbus_interface=TEXT,
                                                              timeout=BUSY)
    print(f"count {count} caret {caret} line {int(start)}-{int(end)} {str(line)!r}")


def selection():
    bus = a11y_bus()
    area = find(bus, "text", "Addresses")
    count = int(prop(bus, area, TEXT, "CharacterCount"))
    start, end = bus.get_object(*area).GetSelection(0, dbus_interface=TEXT, timeout=BUSY)
    print(f"count {count} selection {int(start)}-{int(end)}")


if __name__ == "__main__":
    try:
        if sys.argv[1] == "listen":
            listen(sys.argv[2])
        elif sys.argv[1] == "names":
            names()
        elif sys.argv[1] == "present":
            find(a11y_bus(), "frame")
        elif sys.argv[1] == "selection":
            selection()
        else:
            view()
    except dbus.DBusException as error:
        sys.exit(f"the accessibility bus: {error.get_dbus_message()}")
