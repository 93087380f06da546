#!/usr/bin/env python3
# The road by keyboard and through the screen reader's view: starts the real application under
# Xvfb with its own home, a private D-Bus session and its own accessibility bus, then walks it
# with keystrokes only, finding every control by role and accessible name the way a screen
# reader finds it, and checking what the application announces back.
#
#   road.py <corvia binary> [screenshot folder]
#
# Exits 77 (a skip for CTest) with a clear line where no display server or accessibility bus
# can start. Every wait has a deadline, and the whole run is bounded, so it never hangs CI.

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# How long a step waits for something that must happen (a server to answer, a process to start)
# before it calls it a hang, and the bound on a whole run: ceilings that only a hang reaches, never
# a measure of speed (a loaded two-core machine takes several times as long as a quiet one).
HANG_SECONDS = 60
RUN_LIMIT_SECONDS = 600


def skip(reason):
    print(f"SKIP road: {reason}", flush=True)
    sys.exit(SKIP)


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_display(env):
    """Starts Xvfb; CORVIA_ROAD_DISPLAY names a fixed display, else Xvfb picks a free one."""
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")
    fixed = os.environ.get("CORVIA_ROAD_DISPLAY")
    read_end, write_end = os.pipe()
    arguments = ["Xvfb"]
    arguments += [fixed] if fixed else ["-displayfd", str(write_end)]
    # -noreset: without it the server resets when its last client leaves (the readiness probe
    # below), and a client connecting during that reset is turned away.
    arguments += ["-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"]
    xvfb = subprocess.Popen(arguments, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = fixed
    if not fixed:
        number = b""
        deadline = time.monotonic() + HANG_SECONDS
        os.set_blocking(read_end, False)
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            try:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(0.05)
        display = ":" + number.decode().strip() if number.strip() else None
    os.close(read_end)
    if display is None:
        xvfb.kill()
        skip("Xvfb did not start")
    env["DISPLAY"] = display
    deadline = time.monotonic() + HANG_SECONDS
    while time.monotonic() < deadline:
        if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return xvfb
        if xvfb.poll() is not None:
            break
        time.sleep(0.1)
    xvfb.kill()
    skip(f"no display server answers on {display}")


def start_session_bus(env):
    if not shutil.which("dbus-daemon"):
        skip("dbus-daemon is not installed")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        skip("the private D-Bus session did not start")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def start_accessibility_bus(env):
    launcher = next((p for p in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                     if os.path.exists(p)), None)
    if launcher is None:
        skip("at-spi-bus-launcher is not installed")
    return subprocess.Popen([launcher, "--launch-immediately"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def require_walking_tools():
    try:
        import gi  # noqa: F401  (checked here so a missing binding skips rather than fails)
        gi.require_version("Atspi", "2.0")
    except (ImportError, ValueError):
        skip("python3-gi with the Atspi 2.0 typelib is not installed")
    if not shutil.which("xdotool"):
        skip("xdotool is not installed")


def private_environment(drop=()):
    """This process's environment without what would reach the developer's own session.

    An inherited accessibility bus would make the application register elsewhere, and an
    inherited session bus or desktop would let the run reach the developer's own."""
    left_out = {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                "NO_AT_BRIDGE", "QT_QPA_PLATFORM", "QT_ACCESSIBILITY", *drop}
    env = {key: value for key, value in os.environ.items() if key not in left_out}
    env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
    return env


def test_mode_environment(home, runtime, drop=()):
    """An interface-test run in a private home: empty library, documents folder granted."""
    env = private_environment(drop)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "TEST_TMPDIR": home,
        "TREVIK_UI_TEST_MODE": "1",
        "TREVIK_DATA_DIR": os.path.join(home, "data"),
        "CORVIA_FIXTURE_PERMISSIONS": "documents-folder=granted",
        "CORVIA_ROAD_HOME": home,
        # The fixture bridge is what opens the library in a test-mode start; no fixture is named,
        # so the run starts from an empty library.
        "TREVIK_AX_FIXTURE_PORT": str(free_port()),
    })
    return env


def run_inside(env, arguments, limit, what, root, children=()):
    """Runs `arguments` on a private display, session bus and accessibility bus, then stops those
    and `children` and removes `root`, however the run ends."""
    children = list(children)
    try:
        children.append(start_display(env))
        children.append(start_session_bus(env))
        children.append(start_accessibility_bus(env))
        try:
            return subprocess.run(arguments, env=env, timeout=limit).returncode
        except subprocess.TimeoutExpired:
            print(f"FAIL {what}: the run took longer than {limit} s", flush=True)
            return 1
    finally:
        for child in reversed(children):
            child.terminate()
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(root, ignore_errors=True)


def outer(binary, screenshots, limit=RUN_LIMIT_SECONDS):
    require_walking_tools()
    root = tempfile.mkdtemp(prefix="corvia-road-")
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "run")
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(runtime, mode=0o700)
    arguments = [sys.executable, os.path.abspath(__file__), "--walk", binary]
    if screenshots:
        arguments.append(screenshots)
    return run_inside(test_mode_environment(home, runtime), arguments, limit, "road", root)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--walk":
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import road_walk
        sys.exit(road_walk.main(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None))
    if len(sys.argv) < 2:
        print("usage: road.py <corvia binary> [screenshot folder]", file=sys.stderr)
        sys.exit(2)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(outer(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None))
