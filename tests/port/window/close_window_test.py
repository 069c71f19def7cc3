#!/usr/bin/python3
"""close_window's WM_DELETE_WINDOW reaches the window on a busy X server: the
server is stopped from just before the message is sent until 0.3 s later, so
it finds the request only after the sender has had its say. A sender that
hangs up at once is dropped together with the request it has not read yet;
the window then never learns it was closed.

Usage: close_window_test.py (it starts its own Xvfb)
"""
import os
import signal
import sys
import threading
from unittest import mock

from Xlib import X, display
from Xlib.xobject import drawable

import close_window
from window_xvfb_test import TIMEOUT, PrivateScreen, check, failures

STOPPED = 0.3  # seconds the server stands still


def main():
    with PrivateScreen() as screen:
        receiver = display.Display()
        window = receiver.screen().root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
        receiver.sync()
        send_event = drawable.Window.send_event

        def send_to_a_stopped_server(self, *args, **kwargs):
            os.kill(screen.server.pid, signal.SIGSTOP)
            threading.Timer(STOPPED, os.kill, (screen.server.pid, signal.SIGCONT)).start()
            return send_event(self, *args, **kwargs)

        with mock.patch.object(drawable.Window, "send_event", send_to_a_stopped_server):
            sender = threading.Thread(target=close_window.close, args=(window.id,))
            sender.start()
            sender.join(TIMEOUT)
        check(not sender.is_alive(), "close_window ends")
        receiver.sync()
        delete = receiver.intern_atom("WM_DELETE_WINDOW")
        events = [receiver.next_event() for _ in range(receiver.pending_events())]
        check([e.type for e in events] == [X.ClientMessage], "one client message, not " + str(events))
        check(all(e.data[1][0] == delete for e in events if e.type == X.ClientMessage), "WM_DELETE_WINDOW")
        receiver.close()
    if failures:
        print("{} failures".format(len(failures)))
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
