#!/usr/bin/env python3
# The web sign-in end to end, through the application itself: under Xvfb with its own home, a
# private D-Bus session and its own accessibility bus (the keyboard road's harness), the first-run
# window is walked by keyboard to "Continue with halcyra.app…". An xdg-open stand-in first on PATH
# plays the browser: it takes the sign-in page, answers with the service's redirect (carrying the
# page's own state, or another one) and starts `corvia` a second time with it, as the desktop
# starts the application with a link. The second start hands the link to the running instance
# over the session bus, and the outcome is read from the accessibility tree.
#
#   web_sign_in.py <corvia> <corvia built with the in-memory account service>
#
# The application as built shows the state check (a redirect with another state cannot sign in,
# and no request leaves the machine for it); the test build, whose account object is the
# in-memory service, shows the sign-in that succeeds and where the application goes next.
#
# Exits 77 (a skip for CTest) with a clear line where no display server or accessibility bus can
# start. Every wait has a deadline, and the whole run is bounded.

import contextlib
import os
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Road"))
import road  # noqa: E402

SKIP = 77
RUN_LIMIT_SECONDS = road.RUN_LIMIT_SECONDS
WEB_ADDRESS = "web@example.com"
DID_NOT_FINISH = "The sign-in didn’t finish. Try again."
WEB_BUTTON = "Continue with halcyra.app…"
SIGN_IN_PAGE = "https://account.halcyra.app/authorize?"


def skip(reason):
    print(f"SKIP web sign-in: {reason}", flush=True)
    sys.exit(SKIP)


# The harness's own starters skip under this test's name.
road.skip = skip

# The browser. It appends the page it was given to `opened`, takes the next answer from
# `answers` ("page" keeps the page's state, anything else replaces it), starts the application
# with the redirect and records that start's exit status in `second-starts`.
BROWSER = r'''#!{python}
import os, subprocess, sys, urllib.parse
work = os.environ["WEB_SIGN_IN_WORK"]
page = sys.argv[1]
with open(os.path.join(work, "opened"), "a") as opened:
    opened.write(page + "\n")
with open(os.path.join(work, "answers")) as answers:
    queue = answers.read().split()
with open(os.path.join(work, "answers"), "w") as answers:
    answers.write("\n".join(queue[1:]))
query = urllib.parse.parse_qs(urllib.parse.urlsplit(page).query)
state = query["state"][0] if queue[0] == "page" else queue[0]
redirect = query["redirect_uri"][0] + "?code=stand-in&state=" + urllib.parse.quote(state)
status = subprocess.run([os.environ["WEB_SIGN_IN_SECOND_START"], redirect], timeout={hang}).returncode
with open(os.path.join(work, "second-starts"), "a") as starts:
    starts.write(f"{{status}}\n")
'''


def outer(corvia, fixture_corvia):
    road.require_walking_tools()

    root = tempfile.mkdtemp(prefix="corvia-web-sign-in-")
    runtime = os.path.join(root, "run")
    browser = os.path.join(root, "bin")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(browser)
    with open(os.path.join(browser, "xdg-open"), "w") as script:
        script.write(BROWSER.format(python=sys.executable, hang=road.HANG_SECONDS))
    os.chmod(os.path.join(browser, "xdg-open"), 0o755)

    # As on the road: nothing may reach the developer's own buses, desktop or running Corvia.
    env = road.private_environment(drop=("TREVIK_UI_TEST_MODE", "BROWSER", "DEFAULT_BROWSER"))
    env.update({
        "PATH": browser + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
        # No desktop is named, so the desktop services open links with xdg-open.
        "XDG_CURRENT_DESKTOP": "",
        "XDG_RUNTIME_DIR": runtime,
        "WEB_SIGN_IN_ROOT": root,
        "WEB_SIGN_IN_SECOND_START": os.path.abspath(corvia),
    })
    arguments = [sys.executable, os.path.abspath(__file__), "--walk", corvia, fixture_corvia]
    return road.run_inside(env, arguments, RUN_LIMIT_SECONDS, "web sign-in", root)


# --- inside the private display and buses: `kit` (the road's walking kit) and `Atspi` are
# loaded by the walk itself -------------------------------------------------------------------

def plain(text):
    # Addresses are laid out with invisible break opportunities; a screen reader skips them.
    return "".join(c for c in text if unicodedata.category(c) != "Cf")


def private_home(name, answers):
    """A fresh home for one start of the application, with the browser's answers queued."""
    home = os.path.join(os.environ["WEB_SIGN_IN_ROOT"], name)
    os.makedirs(os.path.join(home, "Documents"))
    os.environ.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        # Diagnostics of a test process talk to the loopback address only.
        "TEST_TMPDIR": home,
        "CORVIA_ROAD_HOME": home,
        "WEB_SIGN_IN_WORK": home,
    })
    with open(os.path.join(home, "answers"), "w") as file:
        file.write("\n".join(answers))
    return home


def lines(home, name):
    path = os.path.join(home, name)
    if not os.path.exists(path):
        return []
    with open(path) as file:
        return file.read().split()


def named(app, name):
    """Whether a showing node of the application reads as `name`."""
    return any(plain(n.get_name() or "") == name for w in app.windows() for n in kit.walk(w))


def library_windows(app):
    return sum(1 for w in app.windows()
               if any(n.get_role() == Atspi.Role.TOOL_BAR and n.get_name() == "Library" for n in kit.walk(w)))


def start_web_sign_in(app):
    """From the first-run window's welcome page to the browser, by keyboard."""
    kit.eventually(app.application, "Corvia on the accessibility bus", 30)
    app.find(Atspi.Role.LABEL, "Welcome to Corvia")
    app.focus_window("Corvia")
    app.expect_focus(Atspi.Role.PUSH_BUTTON, "Continue")
    app.keys("Return")
    app.find(Atspi.Role.LABEL, "Sign In to Halcyra")
    app.tab_to(Atspi.Role.PUSH_BUTTON, WEB_BUTTON)
    app.keys("space")


def browser_was_used(home, pages):
    kit.eventually(lambda: len(lines(home, "second-starts")) == pages, f"{pages} second start(s) to end")
    opened = lines(home, "opened")
    if len(opened) != pages or not all(page.startswith(SIGN_IN_PAGE) for page in opened):
        raise kit.RoadFailure(f"the browser was given {opened}, not {pages} sign-in page(s)")
    if lines(home, "second-starts") != ["0"] * pages:
        raise kit.RoadFailure(f"the second starts ended with {lines(home, 'second-starts')}, "
                                      "not by handing their link over")


def report(app):
    """What showed when a step failed: every window with its named nodes (menus left out)."""
    for window in app.windows():
        print("  showing:", kit.describe(window), flush=True)
        for node in kit.walk(window):
            if node is not window and (node.get_name() or "").strip() and node.get_role() != Atspi.Role.MENU_ITEM:
                print("    ", kit.describe(node), flush=True)


@contextlib.contextmanager
def running(binary):
    """The application started in the current home; what showed is reported when a step fails."""
    app = kit.Road(binary, None)
    try:
        yield app
    except kit.RoadFailure:
        report(app)
        raise
    finally:
        app.close()


def another_state(corvia):
    """The application as built: a redirect whose state is not the page's cannot sign in."""
    home = private_home("another-state", ["0000"])
    with running(corvia) as app:
        print("web sign-in: another state, on the application as built", flush=True)
        start_web_sign_in(app)
        browser_was_used(home, 1)
        kit.eventually(lambda: named(app, DID_NOT_FINISH), f"the error line {DID_NOT_FINISH!r}")
        # The waiting panel is gone, and the sign-in page stays to try again.
        app.find(Atspi.Role.LABEL, "Sign In to Halcyra")
        kit.eventually(lambda: not any(w.get_role() == Atspi.Role.DIALOG for w in app.windows()),
                       "the waiting panel to close")
        # The redirect was the first-run window's; no library window came up in front of it.
        if library_windows(app) != 0:
            raise kit.RoadFailure("a library window opened for the sign-in's redirect")
        if app.app.poll() is not None:
            raise kit.RoadFailure("the application ended")


def signed_in(fixture_corvia):
    """The in-memory service: a retry after a failed redirect signs in as the web address, the
    first-run window gives way to one library window, and the account settings name the address."""
    home = private_home("page-state", ["0000", "page"])
    with running(fixture_corvia) as app:
        print("web sign-in: the page's state after another one, on the in-memory account service", flush=True)
        start_web_sign_in(app)
        browser_was_used(home, 1)
        kit.eventually(lambda: named(app, DID_NOT_FINISH), f"the error line {DID_NOT_FINISH!r}")
        app.focus_window("Corvia")
        app.tab_to(Atspi.Role.PUSH_BUTTON, WEB_BUTTON)
        app.keys("space")
        browser_was_used(home, 2)

        app.find(Atspi.Role.TOOL_BAR, "Library")
        kit.eventually(lambda: not named(app, "Sign In to Halcyra"), "the first-run window to close")
        # The flow opens the library when it ends; the redirect that ended it opens none.
        time.sleep(0.5)
        if library_windows(app) != 1:
            raise kit.RoadFailure(f"{library_windows(app)} library windows opened, not one")

        app.focus_window("Corvia")
        app.keys("ctrl+comma")
        tab = app.find(Atspi.Role.PAGE_TAB, "Halcyra")
        tab.do_action(0)
        kit.eventually(lambda: named(app, WEB_ADDRESS), f"the account settings to name {WEB_ADDRESS}")


def inner(corvia, fixture_corvia):
    try:
        another_state(corvia)
        signed_in(fixture_corvia)
    except kit.RoadFailure as failure:
        print(f"FAIL web sign-in: {failure}", flush=True)
        log = os.path.join(os.environ.get("CORVIA_ROAD_HOME", ""), "corvia.log")
        if os.path.exists(log):
            with open(log) as file:
                print("  the application's log:\n" + file.read(), flush=True)
        return 1
    print("web sign-in passed", flush=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--walk":
        # The road's walking kit reaches the accessibility bus as it loads, so only the walk loads it.
        import road_walk as kit
        from gi.repository import Atspi
        sys.exit(inner(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        print("usage: web_sign_in.py <corvia> <corvia with the in-memory account service>", file=sys.stderr)
        sys.exit(2)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(outer(sys.argv[1], sys.argv[2]))
