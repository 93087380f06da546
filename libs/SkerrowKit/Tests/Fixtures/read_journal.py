#!/usr/bin/env python3
"""Reads a diagnostics journal file from its documented layout alone and prints every record.

Each record: 4-byte little-endian length (kind byte + payload), 1-byte kind, payload.
Kind 0 is the file's client envelope, 1 an event, 2 a crash report. The side file beside the
journal holds 8 bytes: the end offset of the last delivered record, little-endian.

Usage: read_journal.py PROTOC PROTO_ROOT PROTOBUF_INCLUDE JOURNAL
"""
import os
import struct
import subprocess
import sys

protoc, root, include, path = sys.argv[1:5]
types = {0: ("skerrow.v1.Client", "skerrow/v1/client.proto"),
         1: ("skerrow.v1.Event", "skerrow/v1/event.proto"),
         2: ("skerrow.v1.CrashReport", "skerrow/v1/crash.proto")}

data = open(path, "rb").read()
side = os.path.splitext(path)[0] + ".sent"
if os.path.exists(side) and os.path.getsize(side) == 8:
    print("delivered", struct.unpack("<Q", open(side, "rb").read())[0])
offset = 0
while offset < len(data):
    if len(data) - offset < 5:
        sys.exit("torn header at %d" % offset)
    length, kind = struct.unpack_from("<IB", data, offset)
    end = offset + 4 + length
    if length == 0 or end > len(data):
        sys.exit("torn record at %d" % offset)
    payload = data[offset + 5:end]
    name, schema = types[kind]
    decoded = subprocess.run([protoc, "--decode=" + name, "-I" + root, "-I" + include, schema],
                             input=payload, capture_output=True, check=True).stdout.decode()
    print("record kind=%d end=%d" % (kind, end))
    for line in decoded.splitlines():
        print("  " + line)
    offset = end
