#!/usr/bin/python3
"""Sends WM_DELETE_WINDOW to an X window, as a window manager's close box does.
Usage: close_window.py WINDOW_ID"""
import sys

from Xlib import X, display, protocol


def close(window_id):
    d = display.Display()
    w = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(event, event_mask=X.NoEventMask)
    # Waits for the server's answer: it has then delivered the event. The X
    # server drops the requests it has not read yet of a client that hung up,
    # so a busy server would lose the message of a sender that closed at once.
    d.sync()
    d.close()


if __name__ == "__main__":
    close(int(sys.argv[1]))
