#!/usr/bin/python3
"""Pings a window as a window manager does (_NET_WM_PING), every 20 ms, until the file given
second exists; prints how many pings went out and the longest wait for an answer. Exits 1 when a
ping waits more than five seconds, after which a window manager offers to kill the program.

With --answered, pings once and waits at most SECONDS for the answer, which comes once the
program's event loop runs again: a command it was running has ended. Exits 1 without one.

Usage: ping_window.py WINDOW-ID STOP-FILE
       ping_window.py --answered WINDOW-ID SECONDS
"""
import os
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

LIMIT = 5.0


def answered(window_id, seconds):
    screen = display.Display()
    root = screen.screen().root
    root.change_attributes(event_mask=X.StructureNotifyMask)
    protocols = screen.intern_atom("WM_PROTOCOLS")
    ping = screen.intern_atom("_NET_WM_PING")
    window = screen.create_resource_object("window", window_id)
    window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [ping, 1, window_id, 0, 0])),
                      event_mask=X.NoEventMask)
    screen.flush()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while screen.pending_events():
            answer = screen.next_event()
            if (answer.type == X.ClientMessage and answer.client_type == protocols
                    and answer.data[1][0] == ping):
                return 0
        time.sleep(0.01)
    print(f"the window did not answer a ping within {seconds} s", file=sys.stderr)
    return 1


def main():
    if sys.argv[1] == "--answered":
        return answered(int(sys.argv[2], 0), float(sys.argv[3]))
    window_id = int(sys.argv[1], 0)
    stop_file = sys.argv[2]
    screen = display.Display()
    root = screen.screen().root
    # Qt sends the answer to the root window for those that listen for its structure changes.
    root.change_attributes(event_mask=X.StructureNotifyMask)
    protocols = screen.intern_atom("WM_PROTOCOLS")
    ping = screen.intern_atom("_NET_WM_PING")
    window = screen.create_resource_object("window", window_id)

    sent = {}
    longest = 0.0
    stamp = 1
    count = 0
    while not os.path.exists(stop_file) or sent:
        now = time.monotonic()
        if not os.path.exists(stop_file):
            message = event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [ping, stamp, window_id, 0, 0]))
            window.send_event(message, event_mask=X.NoEventMask)
            screen.flush()
            sent[stamp] = now
            stamp += 1
            count += 1
        deadline = now + 0.02
        while time.monotonic() < deadline:
            while screen.pending_events():
                answer = screen.next_event()
                if (answer.type == X.ClientMessage and answer.client_type == protocols
                        and answer.data[1][0] == ping and answer.data[1][1] in sent):
                    longest = max(longest, time.monotonic() - sent.pop(answer.data[1][1]))
            time.sleep(0.002)
        waiting = [time.monotonic() - at for at in sent.values()]
        if waiting and max(waiting) > LIMIT:
            print(f"a ping went unanswered for {max(waiting):.1f} s", file=sys.stderr)
            return 1
    print(f"{count} pings answered, the longest after {longest * 1000:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
