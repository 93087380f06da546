# The walk itself, run by road.py inside its private display and buses. Everything here goes
# through what the accessibility bus shows and through keystrokes sent to the focused window.

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# How long the walk waits for what it expects to see before it calls it a hang; a loaded machine
# never takes this long.
WAIT_SECONDS = 60
S = Atspi.StateType
BUTTON_ROLES = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)
# A checkable button reads as a check box, a toggle button or a push button, by toolkit version.
CHECKABLE_ROLES = (Atspi.Role.CHECK_BOX, *BUTTON_ROLES)
TEXT_ROLES = (Atspi.Role.TEXT, Atspi.Role.ENTRY)

# Roles a keyboard user acts on; each must carry an accessible name and be reachable by Tab.
INTERACTIVE_ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON,
    Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.COMBO_BOX, Atspi.Role.SPIN_BUTTON,
    Atspi.Role.SLIDER, Atspi.Role.LIST, Atspi.Role.TABLE, Atspi.Role.TREE, Atspi.Role.TREE_TABLE,
    Atspi.Role.PAGE_TAB_LIST, Atspi.Role.LINK,
}


def write_png(path, size, colour):
    """A plain product shot: a coloured block on a light sweep, as a real PNG file."""
    import struct
    import zlib
    width, height = size
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            inside = width // 4 <= x < width * 3 // 4 and height // 5 <= y < height * 4 // 5
            rows += bytes(colour if inside else (240, 238, 234))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n")
        file.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        file.write(chunk(b"IDAT", zlib.compress(bytes(rows))))
        file.write(chunk(b"IEND", b""))


class RoadFailure(Exception):
    pass


def eventually(condition, what, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            value = condition()
        except RoadFailure:
            raise
        except Exception:  # an object vanishing mid-walk is retried, not fatal
            value = None
        if value:
            return value
        time.sleep(0.1)
    raise RoadFailure(f"timed out after {seconds} s waiting for {what}")


def children(node):
    try:
        count = node.get_child_count()
    except Exception:
        return []
    return [c for c in (node.get_child_at_index(i) for i in range(count)) if c is not None]


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def showing(node):
    states = node.get_state_set()
    return states.contains(S.SHOWING) and states.contains(S.VISIBLE)


def describe(node):
    return f"[{node.get_role_name()}] {node.get_name()!r}"


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def value_of(node):
    return Atspi.Value.get_current_value(node)


def png_size(path):
    """The width and height a PNG file declares, or None when the file is no PNG."""
    with open(path, "rb") as file:
        head = file.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    import struct
    return struct.unpack(">II", head[16:24])


class Road:
    def __init__(self, binary, screenshots):
        self.screenshots = screenshots
        self.log = open(os.path.join(os.environ["CORVIA_ROAD_HOME"], "corvia.log"), "w")
        self.app = subprocess.Popen([binary], stdout=self.log, stderr=subprocess.STDOUT)
        self.step_count = 0

    # --- finding things the way a screen reader does ---------------------------------------

    def application(self):
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            if app.get_process_id() == self.app.pid:
                return app
        return None

    def windows(self):
        app = self.application()
        return [w for w in children(app) if showing(w)] if app else []

    def find(self, role, name, within=None, seconds=WAIT_SECONDS):
        """The showing control with this accessible name; `role` is one role or a tuple of them."""
        roles = role if isinstance(role, tuple) else (role,)

        def look():
            roots = [within] if within else self.windows()
            for root in roots:
                for node in walk(root):
                    if node.get_role() in roles and node.get_name() == name and showing(node):
                        return node
            return None

        return eventually(look, f"[{'/'.join(Atspi.role_get_name(r) for r in roles)}] {name!r}", seconds)

    def focused(self):
        # A window that lost the keyboard may still mark its last control focused, so the
        # active window is asked first.
        windows = sorted(self.windows(), key=lambda w: not w.get_state_set().contains(S.ACTIVE))
        for window in windows:
            for node in walk(window):
                if node.get_state_set().contains(S.FOCUSED) and not self.stale_item(node):
                    return node
        return None

    @staticmethod
    def stale_item(node):
        # An item view leaves its current item marked focused after the view itself lost focus;
        # an item counts only while its view holds the focus.
        if node.get_role() not in (Atspi.Role.LIST_ITEM, Atspi.Role.TABLE_CELL, Atspi.Role.TREE_ITEM):
            return False
        view = node.get_parent()
        return view is None or not view.get_state_set().contains(S.FOCUSED)

    def expect_focus(self, role, name, seconds=WAIT_SECONDS):
        eventually(lambda: (f := self.focused()) is not None and f.get_role() == role and f.get_name() == name,
                   f"focus on [{Atspi.role_get_name(role)}] {name!r} (it is on "
                   f"{describe(self.focused()) if self.focused() else 'nothing'})", seconds)

    # --- keyboard --------------------------------------------------------------------------

    def focus_window(self, title):
        # No window manager runs under Xvfb, so the road hands the window the keyboard itself,
        # as a window manager would when the window opens.
        def window_id():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), "--name",
                                    f"^{title}$"], capture_output=True, text=True, timeout=WAIT_SECONDS)
            ids = found.stdout.split()
            return ids[-1] if ids else None

        wid = eventually(window_id, f"the window {title!r} on the display")
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], timeout=WAIT_SECONDS)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "40", *keys], timeout=WAIT_SECONDS)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], timeout=WAIT_SECONDS)

    def tab_to(self, role, name, limit=40):
        """Tabs until `name` has the focus; `role` is one role or a tuple of roles."""
        roles = role if isinstance(role, tuple) else (role,)
        for _ in range(limit):
            f = self.focused()
            if f is not None and f.get_role() in roles and f.get_name() == name:
                return f
            self.keys("Tab")
            time.sleep(0.08)
        raise RoadFailure(f"Tab never reaches [{'/'.join(Atspi.role_get_name(r) for r in roles)}] {name!r}")

    def choose_tool(self, name):
        """Takes an editor tool from the tool palette with Tab and Space, as a keyboard user does."""
        button = self.tab_to(CHECKABLE_ROLES, name)
        self.keys("space")
        eventually(lambda: button.get_state_set().contains(S.CHECKED), f"the tool {name!r} to read as chosen")

    def wait_until_idle(self):
        # File › Export… is offered only while no operation runs, so an enabled item is what a
        # user reads as "the last change is saved".
        self.wait_for_command("Export…")

    def wait_for_command(self, name):
        """Waits until the menu bar offers `name` enabled, as a user would see it in the menu."""
        # Only the menu bar counts: a button's own menu (the editor's title menu) may hold an
        # item of the same name that is enabled on its own terms.
        eventually(lambda: any(n.get_role() == Atspi.Role.MENU_ITEM and n.get_name() == name
                               and n.get_state_set().contains(S.ENABLED)
                               for w in self.windows() for bar in walk(w)
                               if bar.get_role() == Atspi.Role.MENU_BAR for n in walk(bar)),
                   f"the command {name!r} to be enabled")

    def menu_choose(self, name, limit=8):
        """In an open menu, moves down with the arrow key to `name` and takes it with Return."""
        item = self.find(Atspi.Role.MENU_ITEM, name)
        for _ in range(limit):
            states = item.get_state_set()
            if states.contains(S.SELECTED) or states.contains(S.FOCUSED):
                self.keys("Return")
                return
            self.keys("Down")
            time.sleep(0.1)
        raise RoadFailure(f"the arrow keys never reach the menu item {name!r}")

    # --- the audit every top-level window passes -------------------------------------------

    def audit(self, window):
        """Lists the interactive controls of `window` without an accessible name and those Tab
        never reaches. Both lists must be empty."""
        controls = [n for n in walk(window) if n.get_role() in INTERACTIVE_ROLES and showing(n)
                    and n.get_state_set().contains(S.ENABLED)]
        # Any Tab stop counts, whatever its role: a nameless one is a silent pause for a screen
        # reader (a focusable scroll area or key responder reads as an empty filler).
        stops = [n for n in walk(window) if showing(n) and n.get_state_set().contains(S.FOCUSABLE)
                 and n.get_role() not in (Atspi.Role.MENU_ITEM, Atspi.Role.MENU, Atspi.Role.LIST_ITEM)]
        unnamed = [describe(n) for n in {self.key_of(n): n for n in controls + stops}.values()
                   if not n.get_name().strip()]
        wanted = {self.key_of(n): n for n in controls if n.get_state_set().contains(S.FOCUSABLE)}
        reached = set()
        for _ in range(len(wanted) * 2 + 4):
            f = self.focused()
            before = self.key_of(f) if f is not None else None
            if before is not None:
                reached.add(before)
            if wanted.keys() <= reached:
                break
            self.keys("Tab")
            self.focus_moved_from(before)
        unreachable = [describe(n) for key, n in wanted.items() if key not in reached]
        return unnamed, unreachable

    def focus_moved_from(self, before, patience=10.0):
        """Waits until the focus has left the control `before`. A loaded machine can take far
        longer than a user would notice to move it, and a fixed pause then reads the old focus
        twice and misses a stop; a window whose one stop keeps the focus waits out `patience`."""
        deadline = time.monotonic() + patience
        while True:
            time.sleep(0.04)
            f = self.focused()
            if (f is not None and self.key_of(f) != before) or time.monotonic() > deadline:
                return

    @staticmethod
    def key_of(node):
        # The path of child indices from the application identifies a control across queries.
        path = []
        while node is not None and node.get_role() != Atspi.Role.APPLICATION:
            path.append(node.get_index_in_parent())
            node = node.get_parent()
        return tuple(reversed(path))

    def shoot(self, name, folder=None):
        folder = folder or self.screenshots
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, f"road-{name}.png")
        subprocess.run(["import", "-window", "root", target], timeout=WAIT_SECONDS,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def step(self, title):
        self.step_count += 1
        print(f"road step {self.step_count}: {title}", flush=True)

    def close(self):
        if self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.app.kill()
        self.log.close()


def main(binary, screenshots):
    home = os.environ["CORVIA_ROAD_HOME"]
    folder = os.path.join(home, "Pictures", "Products")
    os.makedirs(folder)
    write_png(os.path.join(folder, "Sneaker.png"), (320, 240), (200, 40, 40))
    write_png(os.path.join(folder, "Mug.png"), (320, 240), (40, 90, 200))
    road = Road(binary, screenshots)
    findings = []
    try:
        road.step("the application registers on the accessibility bus")
        # An application that could not start (no display connection, say) fails the step at
        # once, with its log below, rather than after the whole wait.
        def registered():
            if road.app.poll() is not None:
                raise RoadFailure(f"the application exited with status {road.app.returncode} before it registered")
            return road.application()

        eventually(registered, "Corvia on the accessibility bus", 30)

        road.step("the welcome page opens with its default button focused")
        road.find(Atspi.Role.LABEL, "Welcome to Corvia")
        road.focus_window("Corvia")
        road.expect_focus(Atspi.Role.PUSH_BUTTON, "Continue")
        road.shoot("welcome")
        window = road.windows()[0]
        unnamed, unreachable = road.audit(window)
        findings += [f"welcome: no accessible name: {c}" for c in unnamed]
        findings += [f"welcome: unreachable by Tab: {c}" for c in unreachable]
        road.tab_to(Atspi.Role.PUSH_BUTTON, "Continue")

        road.step("Return continues to sign-in, which announces its title")
        road.keys("Return")
        road.find(Atspi.Role.LABEL, "Sign In to Halcyra")
        road.shoot("sign-in")
        window = road.windows()[0]
        unnamed, unreachable = road.audit(window)
        findings += [f"sign-in: no accessible name: {c}" for c in unnamed]
        findings += [f"sign-in: unreachable by Tab: {c}" for c in unreachable]

        road.step("Not Now, reached by Tab, leaves the first run for the library")
        road.tab_to(Atspi.Role.PUSH_BUTTON, "Not Now")
        road.keys("space")
        eventually(lambda: not any(n.get_name() == "Sign In to Halcyra" for w in road.windows() for n in walk(w)),
                   "the sign-in page to close")

        road.step("the library window opens with its toolbar and sidebar")
        toolbar = road.find(Atspi.Role.TOOL_BAR, "Library")
        road.find(Atspi.Role.LIST_ITEM, "All Photos")
        library = next(w for w in road.windows() if any(n == toolbar for n in walk(w)))
        road.focus_window("Corvia")
        road.shoot("library")
        unnamed, unreachable = road.audit(library)
        findings += [f"library: no accessible name: {c}" for c in unnamed]
        findings += [f"library: unreachable by Tab: {c}" for c in unreachable]

        road.step("File › Import Photos… (Ctrl+O), enabled once the library opened, shows the importer")
        eventually(lambda: any(n.get_role() == Atspi.Role.MENU_ITEM and n.get_name() == "Import Photos…"
                               and n.get_state_set().contains(S.ENABLED) for n in walk(library)),
                   "File › Import Photos… to be enabled")
        road.tab_to(Atspi.Role.FILLER, "Photos")
        road.keys("ctrl+o")
        road.find(Atspi.Role.DIALOG, "Import Photos")
        road.focus_window("Import Photos")
        road.shoot("import")

        road.step("the Products folder, chosen by keyboard, is imported")
        # Back from the file name field to the file list, where the arrow key selects the folder
        # and so enables Import.
        for _ in range(6):
            f = road.focused()
            if f is not None and f.get_role() in (Atspi.Role.TREE_TABLE, Atspi.Role.TABLE, Atspi.Role.LIST,
                                                  Atspi.Role.TREE, Atspi.Role.TABLE_CELL, Atspi.Role.LIST_ITEM):
                break
            road.keys("shift+Tab")
            time.sleep(0.1)
        road.keys("Home", "space")
        # With a folder selected the dialog names its accept button Open; the importer takes the
        # folder itself rather than entering it.
        eventually(lambda: road.find(Atspi.Role.PUSH_BUTTON, "Open").get_state_set().contains(S.ENABLED),
                   "the accept button to be enabled by the selected folder")
        # Its mnemonic takes it without leaving the list (Tab out of the list hands the name
        # field the choice, and the button goes back to Import).
        road.keys("alt+o")
        eventually(lambda: not any(w.get_name() == "Import Photos" for w in road.windows()), "the importer to close")
        road.find(Atspi.Role.PUSH_BUTTON, "Sneaker", within=library)
        road.find(Atspi.Role.PUSH_BUTTON, "Mug", within=library)
        # The new photos come in selected, and the inspector says so.
        road.find(Atspi.Role.LABEL, "2 Photos", within=library)
        road.shoot("imported")

        road.step("Tab reaches the photos, and the arrow keys select one alone")
        road.focus_window("Corvia")
        road.tab_to(Atspi.Role.FILLER, "Photos")
        road.keys("Escape", "Right")
        eventually(lambda: not any(n.get_name() == "2 Photos" and showing(n) for n in walk(library)),
                   "the selection to become a single photo")
        road.shoot("selected")

        road.step("Return opens the selected photo in the editor")
        road.keys("Return")
        editor = road.find(Atspi.Role.TOOL_BAR, "Editor")
        road.find(Atspi.Role.IMAGE, "Product photo")
        road.find(Atspi.Role.PUSH_BUTTON, "Remove Background", within=editor)
        road.shoot("editor")
        unnamed, unreachable = road.audit(road.windows()[0])
        findings += [f"editor: no accessible name: {c}" for c in unnamed]
        findings += [f"editor: unreachable by Tab: {c}" for c in unreachable]

        road.step("Remove Background, reached by Tab and taken with Space, cuts the product out")
        remove = road.tab_to(Atspi.Role.PUSH_BUTTON, "Remove Background")
        road.keys("space")
        transparent = road.find(Atspi.Role.CHECK_BOX, "Transparent")
        eventually(lambda: transparent.get_state_set().contains(S.CHECKED), "Transparent to read as checked", 30)
        # Done once: the button reads as unavailable for the cut-out photo.
        eventually(lambda: not remove.get_state_set().contains(S.ENABLED), "Remove Background to read as done")
        road.wait_until_idle()
        road.shoot("cut-out")

        road.step("a backdrop colour, reached by Tab and taken with Space, reads as checked")
        white = road.tab_to(Atspi.Role.CHECK_BOX, "White")
        road.keys("space")
        eventually(lambda: white.get_state_set().contains(S.CHECKED), "White to read as checked")
        original = road.find(Atspi.Role.CHECK_BOX, "Original")
        eventually(lambda: not original.get_state_set().contains(S.CHECKED), "Original to read as unchecked")
        eventually(lambda: not transparent.get_state_set().contains(S.CHECKED), "Transparent to read as unchecked")
        road.wait_until_idle()
        road.shoot("backdrop")

        road.step("the Adjust tool offers Exposure; the arrow keys move it and it reads out the value")
        road.choose_tool("Adjust")
        exposure = road.tab_to(Atspi.Role.SLIDER, "Exposure")
        start, start_readout = value_of(exposure), exposure.get_description()
        road.keys("Right", "Right")
        eventually(lambda: value_of(exposure) == start + 2,
                   f"Exposure to read two steps up from {start} (it reads {value_of(exposure)})")
        eventually(lambda: exposure.get_description() not in ("", start_readout),
                   f"Exposure to read out a new value (it reads {exposure.get_description()!r})")
        # The readout beside the title says the same as the slider tells the screen reader.
        road.find(Atspi.Role.LABEL, exposure.get_description())
        road.wait_until_idle()
        road.shoot("exposure")

        road.step("the Brand tool's caption field takes typed text, saved when Tab leaves it")
        road.choose_tool("Brand")
        caption = road.tab_to(TEXT_ROLES, "Caption")
        road.type_text("Summer sale")
        eventually(lambda: text_of(caption) == "Summer sale", "the caption to read 'Summer sale'")
        road.keys("Tab")
        eventually(lambda: not caption.get_state_set().contains(S.FOCUSED), "Tab to leave the caption field")
        road.wait_until_idle()
        road.shoot("caption")

        road.step("Ctrl+Z undoes the caption and Ctrl+Shift+Z brings it back")
        road.keys("ctrl+z")
        eventually(lambda: text_of(caption) == "", f"Ctrl+Z to empty the caption (it reads {text_of(caption)!r})")
        road.wait_until_idle()
        road.keys("ctrl+shift+z")
        eventually(lambda: text_of(caption) == "Summer sale",
                   f"Ctrl+Shift+Z to bring the caption back (it reads {text_of(caption)!r})")
        road.wait_until_idle()

        road.step("Ctrl+E opens the export sheet; Return saves the PNG into the Pictures folder")
        size_line = road.find(Atspi.Role.LABEL, next(
            n.get_name() for w in road.windows() for n in walk(w)
            if n.get_role() == Atspi.Role.LABEL and " × " in n.get_name() and " · " in n.get_name()))
        width, height = (int(side) for side in size_line.get_name().split(" · ")[-1].split(" × "))
        editor_title = next(w.get_name() for w in road.windows() if any(n == editor for n in walk(w)))
        road.keys("ctrl+e")
        sheet = road.find(Atspi.Role.DIALOG, "Export")
        road.focus_window("Export")
        png = road.find(Atspi.Role.RADIO_BUTTON, "PNG", within=sheet)
        if not png.get_state_set().contains(S.CHECKED):
            raise RoadFailure("the export sheet does not read PNG as the chosen format")
        road.find(Atspi.Role.LABEL, f"{width} × {height}", within=sheet)
        save = road.find(Atspi.Role.PUSH_BUTTON, "Save…", within=sheet)
        eventually(lambda: save.get_state_set().contains(S.ENABLED), "Save… to be enabled once the file is made", 30)
        # Only the nameless stops count here: the format buttons are one exclusive group, which
        # the keyboard enters at the chosen one and crosses with the arrow keys, as radio buttons.
        unnamed, _ = road.audit(sheet)
        findings += [f"export: no accessible name: {c}" for c in unnamed]
        road.shoot("export")
        # Save… is the sheet's default button; Return takes it from any stop but another button.
        road.tab_to(Atspi.Role.PUSH_BUTTON, "Save…")
        road.keys("Return")
        road.find(Atspi.Role.DIALOG, "Save")
        road.focus_window("Save")
        road.keys("Return")
        pictures = os.path.join(home, "Pictures")
        saved = eventually(lambda: [os.path.join(pictures, f) for f in os.listdir(pictures) if f.endswith(".png")],
                           "a PNG file in the Pictures folder")
        eventually(lambda: png_size(saved[0]) == (width, height),
                   f"{saved[0]} to be a PNG of {width} × {height} (it is {png_size(saved[0])})")
        road.find(Atspi.Role.PUSH_BUTTON, "Saved", within=sheet)

        road.step("Escape closes the export sheet")
        road.focus_window("Export")
        road.keys("Escape")
        eventually(lambda: not any(w.get_name() == "Export" for w in road.windows()), "the export sheet to close")
        road.focus_window(editor_title)

        road.step("Ctrl+Q quits")
        road.keys("ctrl+q")
        eventually(lambda: road.app.poll() is not None, "the application to quit")
        if road.app.returncode != 0:
            raise RoadFailure(f"the application quit with status {road.app.returncode}")
    except RoadFailure as failure:
        print(f"FAIL road: {failure}", flush=True)
        focused = road.focused()
        print("  focus:", describe(focused) if focused else "nowhere", flush=True)
        road.shoot("failure", os.environ["CORVIA_ROAD_HOME"])
        for w in road.windows():
            print("  showing:", describe(w), flush=True)
        road.close()
        with open(road.log.name, errors="replace") as log:
            tail = log.readlines()[-20:]
        for line in tail:
            print("  log:", line.rstrip(), flush=True)
        return 1
    finally:
        road.close()
    if findings:
        print("FAIL road: the window audit found", flush=True)
        for finding in findings:
            print("  " + finding, flush=True)
        return 1
    print(f"road passed {road.step_count} steps", flush=True)
    return 0
