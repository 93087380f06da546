#!/usr/bin/python3
"""Drives the test-mode probe the way the interface-test runner drives the application: through
the accessibility bus (by accessible name and role) on a virtual X display, with requests and
replies on the session bus. It opens the Help menu, asks to be told when menu tracking ends,
checks that no answer comes while the menu is open, closes the menu and expects the answer.

Usage: menu-tracking-over-accessibility.py <probe executable>
Run inside a D-Bus session (scripts/test provides one). Needs Xvfb, at-spi2-core, pyatspi and
the D-Bus tools (gdbus, dbus-monitor)."""
import os
import subprocess
import sys
import threading
import time

import pyatspi

BRIDGE_PATH = "/dev/trevik/uiTestBridge"
BRIDGE_INTERFACE = "dev.trevik.uiTestBridge"
# How long the script waits for something that must happen before it calls it a hang: a slow or
# loaded machine never takes this long.
HANG_SECONDS = 60


class Replies:
    """Collects the request identifiers of "menuTrackingEnded" signals sent by one bus name."""

    def __init__(self, sender):
        self.sender = sender
        self.seen = set()
        self.lock = threading.Lock()
        self.monitor = subprocess.Popen(
            ["dbus-monitor", "--session", f"type='signal',interface='{BRIDGE_INTERFACE}',member='menuTrackingEnded'"],
            stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        in_reply = False
        expect_value = False
        for line in self.monitor.stdout:
            line = line.strip()
            if line.startswith("signal "):
                in_reply = f"sender={self.sender} " in line and "member=menuTrackingEnded" in line
                expect_value = False
            elif in_reply and line == 'string "requestId"':
                expect_value = True
            elif in_reply and expect_value and line.startswith("variant"):
                value = line.split('string "', 1)[1].rstrip('"')
                with self.lock:
                    self.seen.add(value)
                expect_value = False

    def wait_for(self, request_id, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                if request_id in self.seen:
                    return True
            time.sleep(0.05)
        return False

    def close(self):
        self.monitor.kill()


def request(request_id, pid):
    subprocess.run(["gdbus", "emit", "--session", "--object-path", BRIDGE_PATH,
                    "--signal", f"{BRIDGE_INTERFACE}.awaitMenuTrackingEnd",
                    f"{{'requestId': <'{request_id}'>, 'pid': <'{pid}'>}}"], check=True)


def find(root, name, role, seconds=HANG_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = pyatspi.findDescendant(root, lambda a: a.name == name and a.getRole() == role)
        if found is not None:
            return found
        time.sleep(0.1)
    raise SystemExit(f"no accessible {pyatspi.Role(role)} named {name!r}")


def do_action(accessible, action_name):
    actions = accessible.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) == action_name:
            actions.doAction(index)
            return
    raise SystemExit(f"{accessible.name!r} has no action {action_name!r}")


def wait_until(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting until {what}")


def main():
    probe = sys.argv[1]
    processes = []
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(xvfb)
        display = ":" + xvfb.stdout.readline().decode().strip()

        # The application joins the accessibility bus only if that bus is up when it starts.
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount

        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", TREVIK_UI_TEST_MODE="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        app = subprocess.Popen([probe], env=env, stdout=subprocess.PIPE, text=True)
        processes.append(app)
        ready, bus_name, pid = app.stdout.readline().split()
        assert ready == "ready"

        replies = Replies(bus_name)
        processes.append(replies.monitor)
        # The first request, with no menu open, is answered at once; it also shows the monitor works.
        # A request sent before the monitor listens goes unseen, so one is sent until one is seen.
        deadline = time.monotonic() + HANG_SECONDS
        attempt = 0
        while True:
            request(f"idle-{attempt}", pid)
            if replies.wait_for(f"idle-{attempt}", 0.5):
                break
            if time.monotonic() >= deadline:
                raise SystemExit("no answer while no menu was open")
            attempt += 1

        application = find(desktop, "AXTestModeProbe", pyatspi.ROLE_APPLICATION)
        help_menu = find(application, "Help", pyatspi.ROLE_MENU_ITEM)
        about = find(help_menu, "About Probe", pyatspi.ROLE_MENU_ITEM)
        popup = about.parent
        do_action(help_menu, "ShowMenu")
        wait_until(lambda: popup.getState().contains(pyatspi.STATE_SHOWING), HANG_SECONDS, "the Help menu shows")

        request("while-open", pid)
        if replies.wait_for("while-open", 1.5):
            raise SystemExit("answered while the Help menu was open")

        # The Help item's own action toggles its menu: a second one closes it.
        do_action(help_menu, "ShowMenu")
        if not replies.wait_for("while-open", HANG_SECONDS):
            raise SystemExit("no answer after the Help menu closed")
        print("menu tracking over accessibility: answered after the Help menu closed")
    finally:
        for process in reversed(processes):
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
