#!/usr/bin/env python3
# Feedback from the menu, end to end: the real application under Xvfb (its own home, D-Bus
# session and accessibility bus, as road.py sets them up) with its diagnostics service pointed at
# the loopback ingest peer. By keyboard: Help › "Submit Feedback…", a typed note, a PNG attached
# through the file chooser, Send. The window must close and the peer must receive StartFeedback,
# the upload pieces and SubmitFeedback for a menu report with exactly one "image" attachment.
#
#   feedback_send.py <corvia binary> <ingest peer binary>
#
# Exits 77 (a skip for CTest) with a clear line where no display server or accessibility bus
# can start. Every wait has a deadline and the whole run is bounded.

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road  # noqa: E402  (the display and bus set-up, used as it is)

RUN_LIMIT_SECONDS = road.RUN_LIMIT_SECONDS
NOTE = "The export button does nothing"


def fail(message):
    print(f"FAIL feedback: {message}", flush=True)
    return 1


def start_peer(binary, log_path):
    """Starts the ingest peer writing its records to `log_path`; returns it and its host, the
    first line it writes."""
    with open(log_path, "w") as log:
        peer = subprocess.Popen([binary], stdout=log, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + road.HANG_SECONDS
    while time.monotonic() < deadline and peer.poll() is None:
        with open(log_path) as log:
            first = log.readline()
        if first.endswith("\n"):
            return peer, first.strip()
        time.sleep(0.05)
    peer.kill()
    raise RuntimeError("the ingest peer did not start")


def outer(binary, peer_binary):
    road.require_walking_tools()

    root = tempfile.mkdtemp(prefix="corvia-feedback-")
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "run")
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(runtime, mode=0o700)
    # The first run is over: the library window opens at once.
    settings = os.path.join(home, ".config", "com.vexlo")
    os.makedirs(settings)
    with open(os.path.join(settings, "corvia.ini"), "w") as ini:
        ini.write("[General]\nhalcyra.firstRun.corvia.v1=true\n")
    peer_log = os.path.join(root, "peer.jsonl")
    try:
        peer, host = start_peer(peer_binary, peer_log)
    except BaseException:
        shutil.rmtree(root, ignore_errors=True)
        raise
    env = road.test_mode_environment(home, runtime, drop=("QT_QPA_PLATFORMTHEME",))
    env.update({
        # The diagnostics service of a test run talks only to the loopback host it is given.
        "SKERROW_TEST_URL": host,
        "SKERROW_TEST_RUN_ID": str(uuid.uuid4()),
        "SKERROW_TEST_CONSENT": "1",
        "CORVIA_FEEDBACK_PEER_LOG": peer_log,
    })
    arguments = [sys.executable, os.path.abspath(__file__), "--walk", binary]
    return road.run_inside(env, arguments, RUN_LIMIT_SECONDS, "feedback", root, children=[peer])


def peer_records():
    with open(os.environ["CORVIA_FEEDBACK_PEER_LOG"]) as log:
        # The host comes first; a last line without its break is still being written.
        lines = log.read().split("\n")[1:-1]
    return [json.loads(line) for line in lines if line.strip()]


def delivery_problems(records):
    """What is wrong with the feedback the peer received; empty when it is the one menu report."""
    calls = [r["call"] for r in records if r["call"] in ("StartFeedback", "PUT", "SubmitFeedback")]
    if calls.count("StartFeedback") != 1 or calls.count("SubmitFeedback") != 1:
        return [f"one StartFeedback and one SubmitFeedback expected, the peer got {calls}"]
    problems = []
    start = calls.index("StartFeedback")
    submit = calls.index("SubmitFeedback")
    puts = [r for r in records if r["call"] == "PUT"]
    put_positions = [i for i, call in enumerate(calls) if call == "PUT"]
    if not puts or not start < put_positions[0] or not put_positions[-1] < submit:
        problems.append(f"the uploads did not come between the start and the submit: {calls}")
    elif puts[-1]["status"] != 201 or any(r["status"] not in (201, 308) for r in puts):
        problems.append(f"the upload did not complete: {[(r['contentRange'], r['status']) for r in puts]}")
    submitted = next(r for r in records if r["call"] == "SubmitFeedback")
    feedback = submitted["request"].get("feedback", {})
    if feedback.get("source") != "FEEDBACK_SOURCE_MENU":
        problems.append(f"the source is {feedback.get('source')!r}, not the menu")
    if feedback.get("message") != NOTE:
        problems.append(f"the note arrived as {feedback.get('message')!r}")
    names = [a.get("name") for a in feedback.get("attachments", [])]
    if names != ["image"]:
        problems.append(f"the attachments are {names}, not one image")
    if submitted["status"] != 200 or submitted.get("missing"):
        problems.append(f"the submit was answered {submitted['status']} with missing {submitted.get('missing')}")
    return problems


def feedback_window(app):
    # A window named by its title, as the application's other windows read.
    from road_walk import Atspi, eventually
    return eventually(lambda: next((w for w in app.windows()
                                    if w.get_name() == "Submit Feedback" and w.get_role() == Atspi.Role.FRAME), None),
                      "the window [frame] 'Submit Feedback'")


def backtab_to(app, role, name, limit=20):
    from road_walk import RoadFailure
    for _ in range(limit):
        f = app.focused()
        if f is not None and f.get_role() == role and f.get_name() == name:
            return f
        app.keys("shift+Tab")
        time.sleep(0.08)
    raise RoadFailure(f"Shift+Tab never reaches {name!r}")


def walk(binary):
    import road_walk
    from road_walk import Atspi, RoadFailure, eventually, walk as nodes

    home = os.environ["CORVIA_ROAD_HOME"]
    pictures = os.path.join(home, "Pictures")
    os.makedirs(pictures)
    picture = os.path.join(pictures, "Glitch.png")
    road_walk.write_png(picture, (320, 240), (200, 40, 40))
    app = road_walk.Road(binary, None)
    try:
        eventually(app.application, "Corvia on the accessibility bus", 30)
        app.find(Atspi.Role.TOOL_BAR, "Library")
        app.focus_window("Corvia")
        # Enabled only when the diagnostics service launched in test-run mode.
        app.wait_for_command("Submit Feedback\u2026")

        print("feedback: Help › Submit Feedback…", flush=True)
        app.keys("alt")
        app.keys("Left", "Down")
        app.menu_choose("Submit Feedback\u2026")
        window = feedback_window(app)
        app.focus_window("Submit Feedback")

        print("feedback: a typed note", flush=True)
        app.expect_focus(Atspi.Role.TEXT, "What happened?")
        app.type_text(NOTE)

        print("feedback: a PNG through the file chooser", flush=True)
        # Tab is typed into the note (Ctrl+Tab too); Shift+Tab leaves it, backwards.
        backtab_to(app, Atspi.Role.PUSH_BUTTON, "Add Images or Videos\u2026")
        app.keys("space")
        app.find(Atspi.Role.DIALOG, "Open")
        app.focus_window("Open")
        # The chooser opens with its file name field focused; a whole path names the file.
        app.type_text(picture)
        app.keys("Return")
        eventually(lambda: not any(w.get_name() == "Open" for w in app.windows()), "the file chooser to close")
        eventually(lambda: any(n.get_name() == "Image 1" for n in nodes(window)), "Image 1 in the attachment strip")
        if any(n.get_name() == "Image 2" for n in nodes(window)):
            raise RoadFailure("the one picture was attached twice")

        print("feedback: Send", flush=True)
        app.focus_window("Submit Feedback")
        backtab_to(app, Atspi.Role.PUSH_BUTTON, "Send")
        app.keys("space")
        eventually(lambda: not any(w.get_name() == "Submit Feedback" for w in app.windows()),
                   "the feedback window to close")

        print("feedback: the ingest peer receives the report", flush=True)
        eventually(lambda: any(r["call"] == "SubmitFeedback" for r in peer_records()), "SubmitFeedback at the peer")
        problems = delivery_problems(peer_records())
        if problems:
            raise RoadFailure("; ".join(problems))
        # No window manager hands the keyboard back once the feedback window has gone.
        app.focus_window("Corvia")
        app.keys("ctrl+q")
        eventually(lambda: app.app.poll() is not None, "the application to quit")
    except RoadFailure as failure:
        focused = app.focused()
        print("  focus:", road_walk.describe(focused) if focused else "nowhere", flush=True)
        for w in app.windows():
            print("  showing:", road_walk.describe(w), flush=True)
        for record in peer_records():
            print("  peer:", record["call"], record["status"], flush=True)
        app.log.flush()
        with open(os.path.join(home, "corvia.log"), errors="replace") as log:
            for line in log.read().splitlines()[-15:]:
                print("  corvia:", line, flush=True)
        return fail(str(failure))
    finally:
        app.close()
    print("feedback passed", flush=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--walk":
        sys.exit(walk(sys.argv[2]))
    if len(sys.argv) < 3:
        print("usage: feedback_send.py <corvia binary> <ingest peer binary>", file=sys.stderr)
        sys.exit(2)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(outer(sys.argv[1], sys.argv[2]))
