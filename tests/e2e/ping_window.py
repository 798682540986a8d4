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


class Pinger:
    """Sends pings to a window as a window manager does, and tells their answers."""

    def __init__(self, window_id):
        self.window_id = window_id
        self.screen = display.Display()
        # Qt sends the answer to the root window for those that listen for its structure changes.
        self.screen.screen().root.change_attributes(event_mask=X.StructureNotifyMask)
        self.protocols = self.screen.intern_atom("WM_PROTOCOLS")
        self.ping = self.screen.intern_atom("_NET_WM_PING")
        self.window = self.screen.create_resource_object("window", window_id)

    def send(self, stamp):
        message = event.ClientMessage(window=self.window, client_type=self.protocols,
                                      data=(32, [self.ping, stamp, self.window_id, 0, 0]))
        self.window.send_event(message, event_mask=X.NoEventMask)
        self.screen.flush()

    def answers(self):
        """The stamps of the answers that have come since the last call."""
        stamps = []
        while self.screen.pending_events():
            answer = self.screen.next_event()
            if (answer.type == X.ClientMessage and answer.client_type == self.protocols
                    and answer.data[1][0] == self.ping):
                stamps.append(answer.data[1][1])
        return stamps


def answered(window_id, seconds):
    pinger = Pinger(window_id)
    pinger.send(1)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if pinger.answers():
            return 0
        time.sleep(0.01)
    print(f"the window did not answer a ping within {seconds} s", file=sys.stderr)
    return 1


def main():
    if sys.argv[1] == "--answered":
        return answered(int(sys.argv[2], 0), float(sys.argv[3]))
    pinger = Pinger(int(sys.argv[1], 0))
    stop_file = sys.argv[2]

    sent = {}
    longest = 0.0
    stamp = 1
    count = 0
    while not os.path.exists(stop_file) or sent:
        now = time.monotonic()
        if not os.path.exists(stop_file):
            pinger.send(stamp)
            sent[stamp] = now
            stamp += 1
            count += 1
        deadline = now + 0.02
        while time.monotonic() < deadline:
            for answer in pinger.answers():
                if answer in sent:
                    longest = max(longest, time.monotonic() - sent.pop(answer))
            time.sleep(0.002)
        waiting = [time.monotonic() - at for at in sent.values()]
        if waiting and max(waiting) > LIMIT:
            print(f"a ping went unanswered for {max(waiting):.1f} s", file=sys.stderr)
            return 1
    print(f"{count} pings answered, the longest after {longest * 1000:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
