#!/usr/bin/env python3
"""Reads a session's crash files with nothing but the documented byte layouts, and prints
them as JSON. Written independently of the C++ structures, so that a test can hold the files
our process leaves behind against the format description itself.

usage: crash_files_reader.py <folder holding state.swstate, breadcrumbs.swring, images.swimg>
"""
import json
import os
import struct
import sys


def text(data, offset, size):
    raw = data[offset:offset + size]
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode("utf-8", "replace")


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def u64(data, offset):
    return struct.unpack_from("<Q", data, offset)[0]


def read_state(path):
    with open(path, "rb") as f:
        data = f.read()
    state = {"file_size": len(data), "magic": data[0:4].decode("ascii", "replace"), "version": u32(data, 4)}
    for name, offset in [("launch_wall_ms", 8), ("launch_uptime_ms", 16), ("heartbeat_wall_ms", 24),
                         ("heartbeat_uptime_ms", 32), ("foreground_wall_ms", 40), ("background_wall_ms", 48),
                         ("last_memory_warning_wall_ms", 88), ("memory_available_bytes", 96),
                         ("memory_footprint_bytes", 104), ("physical_memory_bytes", 112),
                         ("hang_started_uptime_ms", 128), ("hang_duration_ms", 136)]:
        state[name] = u64(data, offset)
    for name, offset in [("foreground", 56), ("clean_exit", 60), ("report_written", 64),
                         ("debugger_attached", 68), ("memory_warnings", 72), ("low_power_mode", 76),
                         ("memory_pressure", 80), ("hang_in_progress", 124), ("hang_sample_count", 144),
                         ("reserved", 148), ("exit_called", 2584), ("exit_sample_count", 2588)]:
        state[name] = u32(data, offset)
    state["thermal_state"] = struct.unpack_from("<i", data, 84)[0]
    state["battery_level"] = struct.unpack_from("<f", data, 120)[0]
    state["hang_sample"] = list(struct.unpack_from("<256Q", data, 152))[:min(state["hang_sample_count"], 256)]
    state["exit_sample"] = list(struct.unpack_from("<256Q", data, 2592))[:min(state["exit_sample_count"], 256)]
    for name, offset in [("app_version", 2200), ("build", 2264), ("os_version", 2328), ("install_id", 2392),
                         ("session_id", 2456), ("last_screen", 2520)]:
        state[name] = text(data, offset, 64)
    state["tail_is_zero"] = all(b == 0 for b in data[4640:])
    return state


def read_ring(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, capacity, next_index, count, reserved = struct.unpack_from("<4sIIIII", data, 0)
    ring = {"file_size": len(data), "magic": magic.decode("ascii", "replace"), "version": version,
            "capacity": capacity, "next": next_index, "count": count, "entries": []}
    if 1 <= capacity <= 100:
        oldest = (capacity - count + next_index) % capacity
        for i in range(count):
            at = 24 + 136 * ((oldest + i) % capacity)
            ring["entries"].append({"wall_ms": u64(data, at), "name": text(data, at + 8, 64),
                                    "screen": text(data, at + 72, 64)})
    return ring


def read_images(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, count, reserved = struct.unpack_from("<4sIII", data, 0)
    images = []
    for i in range(min(count, (len(data) - 16) // 288)):
        at = 16 + 288 * i
        images.append({"identifier": data[at:at + 16].hex(), "base": u64(data, at + 16),
                       "size": u64(data, at + 24), "path": text(data, at + 32, 256)})
    return {"magic": magic.decode("ascii", "replace"), "version": version, "count": count, "images": images}


def main():
    folder = sys.argv[1]
    result = {"state": read_state(os.path.join(folder, "state.swstate")),
              "ring": read_ring(os.path.join(folder, "breadcrumbs.swring"))}
    images = os.path.join(folder, "images.swimg")
    if os.path.exists(images):
        result["images"] = read_images(images)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
