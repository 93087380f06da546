#!/usr/bin/env python3
# Every top-level window of the application through the screen reader's view: the road's
# harness (road.py: Xvfb, a private D-Bus session, its own accessibility bus) starts the real
# application, and this walk opens each window by keyboard, audits it and closes it again. The
# audit lists the controls without an accessible name and those the keyboard never reaches; the
# table of window -> findings must come out empty. On the way it walks the settings window by
# keyboard alone: open it, reach each tab, change a setting, close it with Escape and Ctrl+W,
# and quit from it with Ctrl+Q.
#
#   road_windows.py <corvia binary> [screenshot folder]
#
# Exits 77 (a skip for CTest) where no display server or accessibility bus can start.

import os
import signal
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402

# Rendering the photo for export takes a second or two on a quiet machine and far longer on a
# loaded one. The whole walk may take the road's limit and that wait again, within the test's own
# limit (App/CMakeLists.txt).
EXPORT_SECONDS = road.HANG_SECONDS
WALK_LIMIT_SECONDS = road.RUN_LIMIT_SECONDS + EXPORT_SECONDS


def title_pattern(title):
    """A window title as xdotool's search reads it: an extended regular expression."""
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in title)


def walk(binary, screenshots):
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    from road_walk import Road, RoadFailure, children, describe, eventually, showing, walk as nodes, write_png

    S = Atspi.StateType
    role = Atspi.Role

    class WindowRoad(Road):
        """The road's driver with what this walk adds: windows found by name, the menu bar by
        keyboard, and the table of audits."""

        # An item view's current item reads as focused while the view has the keyboard; the
        # view is the Tab stop.
        ITEMS = {role.LIST_ITEM, role.TABLE_CELL, role.TREE_ITEM, role.PAGE_TAB}

        def __init__(self, *arguments):
            super().__init__(*arguments)
            self.table = []

        def focused(self):
            # A widget that hands the keyboard to another (its focus proxy: a dialog's button
            # row, a tab widget, a text view's viewport) reads as focused too, so the control that
            # has the keyboard is the innermost focused one that can take it.
            outer = super().focused()
            if outer is None:
                return None
            inner = [n for n in nodes(outer) if n.get_role() not in self.ITEMS
                     and n.get_state_set().contains(S.FOCUSED) and n.get_state_set().contains(S.FOCUSABLE)]
            return inner[-1] if inner else outer

        def names(self):
            return {w.get_name() for w in self.windows()}

        def window(self, name):
            return eventually(lambda: next((w for w in self.windows() if w.get_name() == name), None),
                              f"the window {name!r}")

        def gone(self, name):
            eventually(lambda: not any(w.get_name() == name for w in self.windows()), f"the window {name!r} to close")

        def focus_named(self, name):
            self.focus_window(title_pattern(name))

        def menu_command(self, menu, item):
            """Opens `menu` of the focused window's menu bar by keyboard (Alt, then the arrow
            keys along the bar) and takes `item` with Return."""
            self.keys("alt")
            time.sleep(0.15)
            self.keys(*["Right"] * ["File", "Edit", "Image", "View", "Help"].index(menu), "Down")
            self.menu_choose(item, limit=20)

        def visit(self, row, shot, open_it, close_keys=("Escape",), settled=None):
            """Opens a window with `open_it` from the library window, audits it into the table
            under `row` and closes it with `close_keys`. `settled(window)`, when given, waits
            for the window's own work to end before the audit."""
            self.focus_window("Corvia")
            before = self.names()
            open_it()
            window = eventually(lambda: next((w for w in self.windows() if w.get_name() not in before), None),
                                f"the window of {row!r} to open")
            name = window.get_name()
            self.focus_named(name)
            if settled:
                settled(window)
            self.check(row, window, shot)
            if settled:
                self.close_patiently(name, close_keys, lambda: settled(window))
            else:
                self.keys(*close_keys)
                self.gone(name)
            return name

        def close_patiently(self, name, close_keys, settled):
            """Closes a window that refuses closing while it works, as a user would: waits for
            the work to end and presses the keys again if they came too soon (the audit's arrow
            keys may have changed a choice and started the work anew)."""
            deadline = time.monotonic() + EXPORT_SECONDS
            while True:
                settled()
                self.focus_named(name)
                self.keys(*close_keys)
                try:
                    eventually(lambda: not any(w.get_name() == name for w in self.windows()),
                               f"the window {name!r} to close", seconds=10)
                    return
                except RoadFailure:
                    if time.monotonic() > deadline:
                        raise

        def shoot_window(self, window, shot):
            """A screenshot of the one window (without a window manager every window sits in
            the corner of the screen, over the others)."""
            if not self.screenshots:
                return
            search = ["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid),
                      "--name", f"^{title_pattern(window.get_name())}$"]
            found = subprocess.run(search, capture_output=True, text=True, timeout=road.HANG_SECONDS).stdout.split()
            if not found:
                self.shoot(f"windows-{shot}")
                return
            os.makedirs(self.screenshots, exist_ok=True)
            subprocess.run(["import", "-window", found[-1], os.path.join(self.screenshots, f"road-windows-{shot}.png")],
                           timeout=road.HANG_SECONDS, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def check(self, row, window, shot):
            """Audits `window` into the table under `row`, after a screenshot of it."""
            self.shoot_window(window, shot)
            unnamed, unreachable = self.audit(window)
            # A table's cells are no Tab stops of their own (the table is, and the arrow keys
            # move among them), as the audit already counts list items; an empty cell is a blank
            # value, such as a folder's size in the file dialog, not a nameless control.
            unnamed = [c for c in unnamed if not c.startswith("[table cell]")]
            unreachable = [c for c in unreachable if not self.by_arrows(window, c)]
            self.table.append((row, unnamed, unreachable))
            print(f"  audited {row}: {len(unnamed) + len(unreachable)} findings", flush=True)

        def by_arrows(self, window, described):
            """True when the control `described` sits in a group of its kind that Tab enters at
            the checked member (an exclusive choice, such as PNG or JPEG) and the arrow keys
            move the keyboard from there to it. The arrows take back what they chose."""
            target = next((n for n in nodes(window) if showing(n) and describe(n) == described), None)
            if target is None:
                return False
            group = [c for c in children(target.get_parent()) if c.get_role() == target.get_role() and showing(c)]
            start = next((c for c in group if c.get_state_set().contains(S.CHECKED)), None)
            if start is None or start == target:
                return False
            try:
                self.tab_to(start.get_role(), start.get_name())
            except RoadFailure:
                return False
            steps = group.index(target) - group.index(start)
            ahead, back = ("Right", "Left") if steps > 0 else ("Left", "Right")
            self.keys(*[ahead] * abs(steps))
            time.sleep(0.1)
            reached = self.focused()
            reached = reached is not None and self.key_of(reached) == self.key_of(target)
            self.keys(*[back] * abs(steps))
            time.sleep(0.1)
            return reached

        def findings(self):
            return [f"{row}: {kind}: {control}" for row, unnamed, unreachable in self.table
                    for kind, controls in (("no accessible name", unnamed), ("unreachable by Tab", unreachable))
                    for control in controls]

    home = os.environ["CORVIA_ROAD_HOME"]
    photo = os.path.join(home, "Pictures", "Products", "Sneaker.png")
    os.makedirs(os.path.dirname(photo))
    write_png(photo, (320, 240), (200, 40, 40))
    # Diagnostics start in a test run only with a loopback service and a run of their own, and
    # the feedback window needs them; nothing listens on that port, so nothing is sent anywhere.
    os.environ["SKERROW_TEST_URL"] = f"http://127.0.0.1:{road.free_port()}"
    os.environ["SKERROW_TEST_RUN_ID"] = str(uuid.uuid4())

    r = WindowRoad(binary, screenshots)
    try:
        r.step("the first run's welcome page")
        eventually(r.application, "Corvia on the accessibility bus", 30)
        r.find(role.LABEL, "Welcome to Corvia")
        r.focus_window("Corvia")
        r.expect_focus(role.PUSH_BUTTON, "Continue")
        r.check("first run: welcome", r.windows()[0], "welcome")

        r.step("the first run's sign-in page")
        r.tab_to(role.PUSH_BUTTON, "Continue")
        r.keys("Return")
        r.find(role.LABEL, "Sign In to Halcyra")
        r.check("first run: sign-in", r.windows()[0], "sign-in")

        r.step("the library window, empty")
        r.tab_to(role.PUSH_BUTTON, "Not Now")
        r.keys("space")
        toolbar = r.find(role.TOOL_BAR, "Library")
        library = next(w for w in r.windows() if any(n == toolbar for n in nodes(w)))
        r.focus_window("Corvia")
        r.wait_for_command("Import Photos…")
        r.check("library window, empty", library, "library-empty")

        r.step("the Add Photos menu opens by keyboard and shows its items")
        r.tab_to(role.PUSH_BUTTON, "Add Photos")
        r.keys("space")
        item = r.find(role.MENU_ITEM, "Import from Files…", within=library)
        r.find(role.MENU_ITEM, "Choose from Pictures…", within=library)
        r.shoot("windows-add-photos")
        r.keys("Escape")
        eventually(lambda: not showing(item), "the Add Photos menu to close")

        r.step("Ctrl+O from the search field opens the importer, which imports a photo by its path")
        r.tab_to(role.TEXT, "Search photos")
        r.keys("ctrl+o")
        importer = r.window("Import Photos")
        r.focus_window("Import Photos")
        r.check("Import Photos dialog", importer, "import")
        r.tab_to(role.TEXT, "File name:")
        r.type_text(photo)
        r.keys("Return")
        r.gone("Import Photos")
        r.find(role.PUSH_BUTTON, "Sneaker", within=library)
        # The import's progress capsule (and its Cancel) leaves once the photo is in; audited while it
        # fades, its Cancel would be listed and then vanish from the Tab cycle.
        eventually(lambda: not any(n.get_role() == role.PUSH_BUTTON and n.get_name() == "Cancel" and showing(n)
                                   for n in nodes(library)), "the import's progress to end")
        r.focus_window("Corvia")
        r.check("library window, one photo", library, "library")

        r.step("the delete confirmation (Ctrl+Backspace on the selected photo), cancelled by Escape")
        r.tab_to(role.FILLER, "Photos")
        r.visit("delete confirmation", "delete", lambda: r.keys("ctrl+BackSpace"))
        r.find(role.PUSH_BUTTON, "Sneaker", within=library)

        r.step("the export sheet (Ctrl+E), closed by Escape")
        # The sheet renders the photo as it opens (and again when the format changes), offers
        # Cancel and refuses Escape until that ends; on a loaded machine the render outlasts the
        # audit, so the road waits for it as a user would.
        def rendered(sheet):
            eventually(lambda: not any(n.get_role() == role.PUSH_BUTTON and showing(n) and (
                n.get_name() == "Cancel" or (n.get_name() == "Close" and not n.get_state_set().contains(S.ENABLED)))
                for n in nodes(sheet)), "the export's rendering to end", seconds=EXPORT_SECONDS)

        r.visit("export sheet", "export", lambda: r.keys("ctrl+e"), settled=rendered)

        r.step("the photo's own window (Image › Open in New Window), closed by Ctrl+W")
        r.visit("photo window", "photo", lambda: r.menu_command("Image", "Open in New Window"), ("ctrl+w",))

        r.step("the rename sheet (File › Rename… in the editor), closed by Escape")
        r.focus_window("Corvia")
        r.tab_to(role.FILLER, "Photos")
        r.keys("Return")
        r.find(role.TOOL_BAR, "Editor", within=library)
        r.wait_for_command("Rename…")
        r.visit("rename sheet", "rename", lambda: r.menu_command("File", "Rename…"))

        r.step("the template sheet (the editor's Save Look as Template, after an edit), closed by Escape")
        r.focus_window("Corvia")
        r.tab_to(role.CHECK_BOX, "White")
        r.keys("space")
        r.tab_to(role.CHECK_BOX, "Templates")
        r.keys("space")
        r.tab_to(role.CHECK_BOX, "Save Look as Template")
        r.visit("template sheet", "template", lambda: r.keys("space"))

        r.step("Settings by keyboard: Ctrl+, opens it and the arrow keys reach each tab")
        r.focus_window("Corvia")
        r.keys("ctrl+comma")
        settings = r.window("Settings")
        r.focus_window("Settings")
        tabs = r.tab_to(role.PAGE_TAB_LIST, "General")
        r.check("settings: General", settings, "settings-general")
        pages = [c.get_name() for c in children(tabs) if c.get_role() == role.PAGE_TAB]
        for page in pages[1:]:
            r.tab_to(role.PAGE_TAB_LIST, tabs.get_name())
            r.keys("Right")
            eventually(lambda: tabs.get_name() == page, f"the tab {page!r} to show")
            r.check(f"settings: {page}", settings, "settings-" + page.lower())
        r.tab_to(role.PAGE_TAB_LIST, tabs.get_name())
        r.keys(*["Left"] * (len(pages) - 1))
        eventually(lambda: tabs.get_name() == pages[0], f"the tab {pages[0]!r} to show again")

        r.step("a setting changes by keyboard: the export format, PNG to JPEG and back")
        picker = r.tab_to(role.COMBO_BOX, "PNG")
        r.keys("Down")
        eventually(lambda: picker.get_name() == "JPEG", "the export format to read JPEG")
        r.keys("Up")
        eventually(lambda: picker.get_name() == "PNG", "the export format to read PNG again")

        r.step("Escape closes Settings; Ctrl+, opens it again and Ctrl+W closes it")
        r.keys("Escape")
        r.gone("Settings")
        r.focus_window("Corvia")
        r.keys("ctrl+comma")
        r.window("Settings")
        r.focus_window("Settings")
        r.keys("ctrl+w")
        r.gone("Settings")

        r.step("Help › Submit Feedback… opens the feedback window, closed by Escape")
        r.visit("feedback window", "feedback", lambda: r.menu_command("Help", "Submit Feedback…"))

        r.step("Help › About Corvia, closed by Escape")
        r.visit("About box", "about", lambda: r.menu_command("Help", "About Corvia"))

        r.step("Ctrl+Q quits while Settings is the active window")
        r.focus_window("Corvia")
        r.keys("ctrl+comma")
        r.window("Settings")
        r.focus_window("Settings")
        r.keys("ctrl+q")
        eventually(lambda: r.app.poll() is not None, "the application to quit")
        if r.app.returncode != 0:
            raise RoadFailure(f"the application quit with status {r.app.returncode}")
    except RoadFailure as failure:
        print(f"FAIL road windows: {failure}", flush=True)
        focused = r.focused()
        print("  focus:", describe(focused) if focused else "nowhere", flush=True)
        print("  showing:", ", ".join(describe(w) for w in r.windows()), flush=True)
        r.shoot("windows-failure", home)
        return 1
    finally:
        r.close()

    print(f"road windows: {len(r.table)} windows audited", flush=True)
    if r.findings():
        print("FAIL road windows: the window table has findings", flush=True)
        for finding in r.findings():
            print("  " + finding, flush=True)
        return 1
    print(f"road windows passed {r.step_count} steps", flush=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--walk":
        sys.exit(walk(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
    if len(sys.argv) < 2:
        print("usage: road_windows.py <corvia binary> [screenshot folder]", file=sys.stderr)
        sys.exit(2)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    # road.outer starts the walk by running its own file with --walk inside the display and
    # buses it made; pointed at this file, it runs this walk there instead.
    road.__file__ = os.path.abspath(__file__)
    sys.exit(road.outer(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None, WALK_LIMIT_SECONDS))
