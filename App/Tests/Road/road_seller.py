#!/usr/bin/env python3
# The road a seller walks, with real photos: the product pictures of the cut-out evaluation
# (Imaging/TestSupport/cutout-evaluation-pictures.tsv) imported into the real application under
# the road's harness (road.py: Xvfb, a private D-Bus session, its own accessibility bus). It
# switches editor tools every way there is (the palette button, the View menu, Ctrl+1..7) from
# every tool's inspector with the keyboard inside it, goes back to the grid every way there is
# (the Back button, Escape, Alt+Left, a sidebar row), imports from the editor, saves a template
# and applies it to a batch, deletes a photo, exports PNG and JPEG, and then starts once more
# with a keyring service that takes every call and never answers (SilentSecretService on the
# road's private bus), where the window must show without waiting for it.
#
#   road_seller.py <corvia binary> <SilentSecretService binary> [screenshot folder]
#
# With CORVIA_ROAD_DUMP=1 a failure also lists every control the windows show.
#
# Exits 77 (a skip for CTest) where no display server or accessibility bus can start, or where
# the evaluation's pictures are not installed (scripts/setup installs them).

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402

PICTURES_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Imaging", "TestSupport",
                              "cutout-evaluation-pictures.tsv")
# The products the walk imports at first, and the one it imports later from inside the editor.
FIRST_PRODUCTS = ("camera_35mm.png", "hammer.png", "apricot.png")
LATER_PRODUCT = "binoculars.png"
# Every wait is event-based with the road's hang ceiling; the whole walk is bounded by this,
# within the test's own limit (App/CMakeLists.txt).
WALK_LIMIT_SECONDS = 2 * road.RUN_LIMIT_SECONDS
# How long one call to a keyring service that does not answer may take (the account's keychain
# gives each call five seconds). A start that waited for even one such call on the way to its
# window shows it at least this much later than a start without the keyring.
KEYRING_CALL_SECONDS = 5
# The start with the hung keyring should show its window within this; the check above is what
# fails, since a loaded machine may take longer for any start.
WINDOW_GOAL_SECONDS = 2


def evaluation_pictures():
    """The product pictures of the evaluation table that are installed, by file name."""
    found = {}
    with open(PICTURES_TABLE) as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            role, _package, path = line.rstrip("\n").split("\t")
            if role == "product" and os.path.exists(path):
                found[os.path.basename(path)] = path
    return found


def walk(binary, silent_service, screenshots):
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    from road_walk import CHECKABLE_ROLES, TEXT_ROLES, Road, RoadFailure, describe, eventually, showing
    from road_walk import walk as nodes

    S = Atspi.StateType
    role = Atspi.Role
    tools = ["Background", "Canvas", "Adjust", "Brand", "Retouch", "Edges", "Templates"]

    home = os.environ["CORVIA_ROAD_HOME"]
    products = os.path.join(home, "Pictures", "Products")
    later = os.path.join(home, "Pictures", "Later")
    os.makedirs(products)
    os.makedirs(later)
    pictures = evaluation_pictures()
    for name in FIRST_PRODUCTS:
        shutil.copy(pictures[name], products)
    shutil.copy(pictures[LATER_PRODUCT], later)
    names = [os.path.splitext(n)[0] for n in FIRST_PRODUCTS]
    later_name = os.path.splitext(LATER_PRODUCT)[0]

    class SellerRoad(Road):
        """The road's driver with what the seller's walk adds: the mouse where the seller uses
        it, the editor's inspector, and the way between the grid and the editor."""

        def shot(self, name):
            self.shoot(f"seller-{name}")

        def focus_window(self, title):
            """Hands the keyboard to the window named `title`; for the library window, to the
            largest one of that name, since an alert of the application carries its name too."""
            if title != "Corvia":
                super().focus_window(title)
                return

            def largest():
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), "--name",
                                        f"^{title}$"], capture_output=True, text=True, timeout=road.HANG_SECONDS)
                sizes = []
                for wid in found.stdout.split():
                    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True,
                                           text=True, timeout=road.HANG_SECONDS).stdout
                    fields = dict(line.split("=", 1) for line in shape.split() if "=" in line)
                    sizes.append((int(fields.get("WIDTH", 0)) * int(fields.get("HEIGHT", 0)), wid))
                return max(sizes)[1] if sizes else None

            wid = eventually(largest, f"the window {title!r} on the display")
            subprocess.run(["xdotool", "windowfocus", "--sync", wid], timeout=road.HANG_SECONDS)

        def wait_until_idle(self):
            # File › Import Photos… is offered only while no operation runs, whatever is selected.
            eventually(lambda: any(n.get_role() == role.MENU_ITEM and n.get_name() == "Import Photos…"
                                   and n.get_state_set().contains(S.ENABLED)
                                   for w in self.windows() for bar in nodes(w)
                                   if bar.get_role() == role.MENU_BAR for n in nodes(bar)),
                       "File › Import Photos… to be enabled", road.HANG_SECONDS)

        def library(self):
            toolbar = self.find(role.TOOL_BAR, "Library")
            return next(w for w in self.windows() if any(n == toolbar for n in nodes(w)))

        def click(self, node):
            """A mouse click in the middle of `node`, as a seller clicks it."""
            box = node.get_extents(Atspi.CoordType.SCREEN)
            x, y = box.x + box.width // 2, box.y + box.height // 2
            subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], timeout=road.HANG_SECONDS)

        def alive(self):
            if self.app.poll() is not None:
                raise RoadFailure(f"the application ended with status {self.app.returncode}")

        # --- the editor -------------------------------------------------------------------

        def palette(self):
            return self.find(role.FILLER, "Tools")

        def has(self, kind, name):
            return any(n.get_role() == kind and n.get_name() == name and showing(n)
                       for w in self.windows() for n in nodes(w))

        def tool_button(self, name):
            return self.find(CHECKABLE_ROLES, name, within=self.palette())

        def inspector(self):
            """The inspector column: the palette's parent, which holds the tool's title and its
            controls."""
            return self.palette().get_parent()

        def inside_inspector(self, node):
            palette = self.palette()
            column = palette.get_parent()
            inside = False
            while node is not None:
                if node == palette:
                    return False
                if node == column:
                    inside = True
                    break
                node = node.get_parent()
            return inside

        def focus_into_inspector(self, tool, limit=60):
            """Tabs from the palette into the chosen tool's own controls."""
            for _ in range(limit):
                f = self.focused()
                if f is not None and self.inside_inspector(f):
                    return f
                before = self.key_of(f) if f is not None else None
                self.keys("Tab")
                self.focus_moved_from(before, patience=2.0)
            raise RoadFailure(f"Tab never reaches a control of the {tool} inspector")

        def expect_tool(self, name):
            button = self.tool_button(name)
            eventually(lambda: button.get_state_set().contains(S.CHECKED), f"the tool {name!r} to read as chosen")
            self.find(role.LABEL, name, within=self.inspector())
            self.alive()

        def open_menu_item(self, menu, item):
            """Opens `menu` of the key window's menu bar by keyboard (Alt, then the arrow keys
            along the bar) and takes `item` with Return."""
            self.keys("alt")
            time.sleep(0.15)
            self.keys(*["Right"] * ["File", "Edit", "Image", "View", "Help"].index(menu), "Down")
            self.menu_choose(item, limit=20)

        # --- the grid and the editor ------------------------------------------------------

        def in_editor(self):
            return self.find(role.TOOL_BAR, "Editor")

        def on_grid(self, what):
            eventually(lambda: not self.has(role.TOOL_BAR, "Editor") and self.has(role.FILLER, "Photos"),
                       f"{what} to show the photo grid")
            self.alive()

        def open_photo(self, name):
            """Opens the photo `name` from the grid: Tab to the grid, its card chosen alone with
            the arrow keys, and Return."""
            self.focus_window("Corvia")
            self.tab_to(role.FILLER, "Photos")
            self.keys("Escape", "Home")
            for _ in range(12):
                chosen = self.selected_cards()
                if chosen == [name]:
                    break
                order = self.cards()
                ahead = not chosen or order.index(chosen[0]) < order.index(name)
                self.keys("Right" if ahead else "Left")
                # The selection moves when the grid has taken the key; a loaded machine may take
                # a while, and only a grid at its end keeps it.
                deadline = time.monotonic() + 2.0
                while self.selected_cards() == chosen and time.monotonic() < deadline:
                    time.sleep(0.04)
            else:
                raise RoadFailure(f"the arrow keys never select the photo {name!r} alone "
                                  f"(selected: {self.selected_cards()})")
            self.keys("Return")
            self.in_editor()

        def cards(self, selected=False):
            """The names of the grid's photo cards in their order (only the selected ones)."""
            grid = next((n for w in self.windows() for n in nodes(w)
                         if n.get_role() == role.LIST and n.get_name() == "Photos" and showing(n)), None)
            if grid is None:
                return []
            return [c.get_name() for c in nodes(grid) if c.get_role() == role.PUSH_BUTTON
                    and (not selected or c.get_state_set().contains(S.SELECTED))]

        def selected_cards(self):
            return self.cards(selected=True)

        def import_path(self, path):
            """Ctrl+O, then the importer by keyboard: the path typed into its name field and
            Return. A folder's path imports the pictures in it."""
            self.keys("ctrl+o")
            self.find(role.DIALOG, "Import Photos")
            self.focus_window("Import Photos")
            self.tab_to(TEXT_ROLES, "File name:")
            self.type_text(path)
            self.keys("Return")
            eventually(lambda: not any(w.get_name() == "Import Photos" for w in self.windows()),
                       "the importer to close")
            # No window manager hands the keyboard back to the window under the dialog.
            self.focus_window("Corvia")

        def save_dialog(self):
            self.find(role.DIALOG, "Save")
            self.focus_window("Save")
            self.keys("Return")
            eventually(lambda: not any(w.get_name() == "Save" for w in self.windows()), "the save dialog to close")

    def image_size(path):
        with open(path, "rb") as file:
            data = file.read()
        if data[:8] == b"\x89PNG\r\n\x1a\n":
            return "PNG", int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
        if data[:3] == b"\xff\xd8\xff":
            at = 2
            while at + 9 < len(data):
                marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
                if marker in (0xC0, 0xC1, 0xC2):
                    return "JPEG", int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
                at += 2 + length
            return "JPEG", None, None
        return None, None, None

    r = SellerRoad(binary, screenshots)
    start = time.monotonic()
    try:
        r.step("the first run, passed by keyboard, leaves for the library window")
        eventually(r.application, "Corvia on the accessibility bus", 30)
        r.find(role.LABEL, "Welcome to Corvia")
        usual_start = time.monotonic() - start
        r.focus_window("Corvia")
        r.tab_to(role.PUSH_BUTTON, "Continue")
        r.keys("Return")
        r.find(role.LABEL, "Sign In to Halcyra")
        r.tab_to(role.PUSH_BUTTON, "Not Now")
        r.keys("space")
        library = r.library()
        r.focus_window("Corvia")
        r.wait_for_command("Import Photos…")

        r.step(f"three product photos ({', '.join(names)}) are imported and come in selected")
        r.import_path(products)
        for name in names:
            r.find(role.PUSH_BUTTON, name, within=library)
        r.find(role.LABEL, "3 Photos", within=library)
        r.wait_until_idle()
        r.shot("imported")

        r.step("a photo opens in the editor and its background is removed")
        r.open_photo(names[0])
        r.find(role.IMAGE, "Product photo")
        r.shot("editor")
        remove = r.tab_to(role.PUSH_BUTTON, "Remove Background")
        r.keys("space")
        eventually(lambda: not remove.get_state_set().contains(S.ENABLED), "Remove Background to read as done",
                   road.HANG_SECONDS)
        r.wait_until_idle()
        r.shot("cut-out")

        # From each tool, with the keyboard on one of its own controls, each way of switching
        # goes to another tool; over the seven tools every way reaches every tool once.
        ways = (
            ("the palette button", lambda target: r.click(r.tool_button(target))),
            ("the View menu", lambda target: r.open_menu_item("View", target)),
            ("its Ctrl key", lambda target: r.keys(f"ctrl+{tools.index(target) + 1}")),
        )
        for index, source in enumerate(tools):
            for offset, (way, switch) in enumerate(ways, start=1):
                target = tools[(index + offset * 2) % len(tools)]
                r.step(f"from the {source} inspector with the keyboard inside it, {way} switches to {target}")
                r.keys(f"ctrl+{index + 1}")
                r.expect_tool(source)
                where = describe(r.focus_into_inspector(source))
                if offset == 1:
                    r.shot(f"tool-{source.lower()}")
                switch(target)
                r.expect_tool(target)
                print(f"  from {where}", flush=True)
        r.keys("ctrl+1")
        r.expect_tool("Background")
        r.wait_until_idle()

        r.step("the Back button in the editor's toolbar goes back to the grid")
        r.click(r.find(role.PUSH_BUTTON, "Back", within=r.in_editor()))
        r.on_grid("the Back button")
        r.shot("back-button")

        for keys, what in (("Escape", "Escape"), ("alt+Left", "Alt+Left")):
            r.step(f"{what} in the editor goes back to the grid")
            r.open_photo(names[1])
            r.tab_to(CHECKABLE_ROLES, "Background")
            r.keys(keys)
            r.on_grid(what)
            r.shot(f"back-{what.lower().replace('+', '-')}")

        r.step("a sidebar row goes back from the editor to the grid")
        r.open_photo(names[2])
        r.click(r.find(role.LIST_ITEM, "All Photos"))
        r.on_grid("the sidebar's All Photos row")
        r.shot("back-sidebar")

        r.step(f"an import from the editor ({later_name}) shows the grid with the new photo")
        r.open_photo(names[1])
        r.tab_to(CHECKABLE_ROLES, "Background")
        r.import_path(os.path.join(later, LATER_PRODUCT))
        r.on_grid("an import from the editor")
        r.find(role.PUSH_BUTTON, later_name, within=library)
        r.wait_until_idle()
        r.shot("import-from-editor")

        r.step("the look of the cut-out photo on white is saved as a template")
        r.open_photo(names[0])
        r.keys("ctrl+1")
        r.expect_tool("Background")
        white = r.tab_to(role.CHECK_BOX, "White")
        r.keys("space")
        eventually(lambda: white.get_state_set().contains(S.CHECKED), "White to read as checked")
        r.wait_until_idle()
        r.keys("ctrl+7")
        r.expect_tool("Templates")
        r.tab_to(CHECKABLE_ROLES, "Save Look as Template")
        r.keys("space")
        r.find(role.DIALOG, "Save as template")
        r.focus_window("Save as template")
        r.type_text("On white")
        r.keys("Return")
        eventually(lambda: not any(w.get_name() == "Save as template" for w in r.windows()),
                   "the template sheet to close")
        r.focus_window("Corvia")
        r.find(role.CHECK_BOX, "On white")
        r.wait_until_idle()
        r.shot("template-saved")

        r.step("the template applies to a batch of every photo from the batch inspector")
        r.keys("Escape")
        r.on_grid("Escape")
        r.tab_to(role.FILLER, "Photos")
        r.keys("ctrl+a")
        r.find(role.LABEL, "4 Photos", within=library)
        r.find(role.PUSH_BUTTON, "On white", within=library)
        r.shot("batch")
        r.tab_to(role.PUSH_BUTTON, "On white")
        r.keys("space")
        done = r.find(role.LABEL, "Updated 4 photos. Open each photo to review its edges and placement.",
                      seconds=road.HANG_SECONDS * 3)
        r.shot("batch-done")
        alert = next(w for w in r.windows() if w.get_role() == role.ALERT and any(n == done for n in nodes(w)))
        r.click(r.find(role.PUSH_BUTTON, "OK", within=alert))
        eventually(lambda: not showing(done), "the batch's message to close")
        r.focus_window("Corvia")
        r.wait_until_idle()
        r.open_photo(later_name)
        r.keys("ctrl+1")
        r.expect_tool("Background")
        white = r.find(role.CHECK_BOX, "White")
        eventually(lambda: white.get_state_set().contains(S.CHECKED), "the template's White to read as checked")
        r.shot("batch-applied")

        r.step(f"{later_name} is deleted from the grid (Ctrl+Backspace, then Delete)")
        r.keys("Escape")
        r.on_grid("Escape")
        r.open_photo(later_name)
        r.keys("Escape")
        r.on_grid("Escape")
        r.tab_to(role.FILLER, "Photos")
        r.keys("ctrl+BackSpace")
        confirmation = eventually(lambda: next((w for w in r.windows() if w.get_name().startswith("Delete this photo")),
                                               None), "the delete confirmation")
        r.focus_window(confirmation.get_name().replace("?", "\\?"))
        r.shot("delete")
        r.click(r.find(role.PUSH_BUTTON, "Delete", within=confirmation))
        eventually(lambda: later_name not in r.cards(), f"{later_name} to leave the grid")
        r.focus_window("Corvia")
        r.wait_until_idle()
        r.shot("deleted")

        r.step("the photo exports as PNG and as JPEG, each saved into the Pictures folder")
        r.open_photo(names[0])
        size_line = next(n.get_name() for w in r.windows() for n in nodes(w)
                         if n.get_role() == role.LABEL and " × " in n.get_name() and " · " in n.get_name())
        width, height = (int(side) for side in size_line.split(" · ")[-1].split(" × "))
        r.keys("ctrl+e")
        sheet = r.find(role.DIALOG, "Export")
        r.focus_window("Export")
        for kind, extension in (("PNG", ".png"), ("JPEG", ".jpg")):
            button = r.find(role.RADIO_BUTTON, kind, within=sheet)
            if not button.get_state_set().contains(S.CHECKED):
                r.tab_to(role.RADIO_BUTTON, "PNG")
                r.keys("Right")
                eventually(lambda: button.get_state_set().contains(S.CHECKED), f"{kind} to read as chosen")
            save = r.find(role.PUSH_BUTTON, "Save…", within=sheet)
            eventually(lambda: save.get_state_set().contains(S.ENABLED), f"the {kind} file to be made",
                       road.HANG_SECONDS)
            r.shot(f"export-{kind.lower()}")
            r.tab_to(role.PUSH_BUTTON, "Save…")
            r.keys("Return")
            r.save_dialog()
            folder = os.path.join(home, "Pictures")
            files = eventually(lambda: [os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(extension)],
                               f"a {kind} file in the Pictures folder")
            eventually(lambda: image_size(files[0]) == (kind, width, height),
                       f"{files[0]} to be a {kind} of {width} × {height} (it is {image_size(files[0])})")
            r.focus_window("Export")
        r.keys("Escape")
        eventually(lambda: not any(w.get_name() == "Export" for w in r.windows()), "the export sheet to close")

        r.step("Ctrl+Q quits")
        r.focus_window("Corvia")
        r.keys("ctrl+q")
        eventually(lambda: r.app.poll() is not None, "the application to quit")
        if r.app.returncode != 0:
            raise RoadFailure(f"the application quit with status {r.app.returncode}")
        r.close()

        r.step("with a keyring that never answers, the window shows without waiting for it")
        # A bus name of its own, which libsecret in the application asks in place of the desktop's
        # keyring; the private bus may start a keyring of the usual name on demand.
        silent_name = f"test.corvia.silent.road{os.getpid()}"
        keyring = subprocess.Popen([silent_service, silent_name], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True)
        os.environ["SECRET_SERVICE_BUS_NAME"] = silent_name
        try:
            if keyring.stdout.readline().strip() != "ready":
                raise RoadFailure("the silent keyring service did not start")
            calls = []

            def read_calls():
                # Its lines arrive while the application starts; read them without blocking.
                os.set_blocking(keyring.stdout.fileno(), False)
                try:
                    for line in keyring.stdout:
                        if line.startswith("call "):
                            calls.append(line.strip())
                except (BlockingIOError, TypeError):
                    pass
                return calls

            hung = SellerRoad(binary, screenshots)
            began = time.monotonic()
            try:
                eventually(hung.application, "Corvia on the accessibility bus", road.HANG_SECONDS)
                hung.find(role.TOOL_BAR, "Library")
                shown = time.monotonic() - began
                hung.shot("hung-keyring")
                eventually(read_calls, "the application to ask the keyring")
                print(f"  the window showed after {shown:.1f} s (goal {WINDOW_GOAL_SECONDS} s; "
                      f"the first start took {usual_start:.1f} s); the keyring got {len(calls)} calls", flush=True)
                if shown > usual_start + KEYRING_CALL_SECONDS:
                    raise RoadFailure(f"the window waited for the keyring: it showed after {shown:.1f} s, "
                                      f"the start without a keyring after {usual_start:.1f} s")
                hung.focus_window("Corvia")
                hung.keys("ctrl+q")
                eventually(lambda: hung.app.poll() is not None, "the application to quit")
            finally:
                hung.close()
        finally:
            keyring.stdin.close()
            try:
                keyring.wait(timeout=road.HANG_SECONDS)
            except subprocess.TimeoutExpired:
                keyring.kill()
    except RoadFailure as failure:
        print(f"FAIL seller road: {failure}", flush=True)
        focused = r.focused() if r.app.poll() is None else None
        print("  focus:", describe(focused) if focused else "nowhere", flush=True)
        print("  showing:", ", ".join(describe(w) for w in r.windows()), flush=True)
        if os.environ.get("CORVIA_ROAD_DUMP"):
            for w in r.windows():
                for n in nodes(w):
                    if showing(n) or n.get_role() == role.MENU_ITEM:
                        print("  dump:", describe(n), n.get_state_set().contains(S.ENABLED), flush=True)
        r.shoot("seller-failure", home)
        r.close()
        with open(r.log.name, errors="replace") as log:
            for line in log.readlines()[-20:]:
                print("  log:", line.rstrip(), flush=True)
        return 1
    finally:
        r.close()
    print(f"seller road passed {r.step_count} steps", flush=True)
    return 0


def outer(binary, silent_service, screenshots):
    road.require_walking_tools()
    pictures = evaluation_pictures()
    missing = [n for n in (*FIRST_PRODUCTS, LATER_PRODUCT) if n not in pictures]
    if missing:
        road.skip(f"the evaluation's pictures {', '.join(missing)} are not installed (scripts/setup installs them)")
    root = tempfile.mkdtemp(prefix="corvia-seller-road-")
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "run")
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(runtime, mode=0o700)
    arguments = [sys.executable, os.path.abspath(__file__), "--walk", binary, silent_service]
    if screenshots:
        arguments.append(os.path.abspath(screenshots))
    return road.run_inside(road.test_mode_environment(home, runtime), arguments, WALK_LIMIT_SECONDS, "seller road",
                           root)


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "--walk":
        sys.exit(walk(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else None))
    if len(sys.argv) < 3:
        print("usage: road_seller.py <corvia binary> <SilentSecretService binary> [screenshot folder]",
              file=sys.stderr)
        sys.exit(2)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(outer(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
