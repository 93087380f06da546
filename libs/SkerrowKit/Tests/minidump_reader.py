#!/usr/bin/env python3
"""Reads a minidump with nothing but `struct`, from the format's public layout, and prints what
the tests check as JSON: system, exception, threads (with their x86-64 registers and stack),
modules (path and the build identifier of their code-view record) and the Linux memory map."""
import json
import struct
import sys

THREAD_LIST, MODULE_LIST, MEMORY_LIST, EXCEPTION, SYSTEM_INFO = 3, 4, 5, 6, 7
LINUX_MAPS = 0x47670009


def main(path):
    data = open(path, "rb").read()
    signature, version, count, directory = struct.unpack_from("<IIII", data, 0)
    if signature != 0x504D444D:
        raise SystemExit("not a minidump")
    streams = {}
    for i in range(count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        streams[kind] = (size, rva)

    def string(rva):
        (length,) = struct.unpack_from("<I", data, rva)
        return data[rva + 4 : rva + 4 + length].decode("utf-16-le")

    result = {"version": version & 0xFFFF}
    size, rva = streams[SYSTEM_INFO]
    arch, _, _, processors, _ = struct.unpack_from("<HHHBB", data, rva)
    platform, csd = struct.unpack_from("<II", data, rva + 20)
    result.update(architecture=arch, processors=processors, platform=platform, os=string(csd))

    size, rva = streams[EXCEPTION]
    thread_id, _, code, flags, _, address = struct.unpack_from("<IIIIQQ", data, rva)
    result.update(exception_thread=thread_id, exception_code=code, exception_flags=flags,
                  exception_address=format(address, "x"))

    threads = []
    size, rva = streams[THREAD_LIST]
    (n,) = struct.unpack_from("<I", data, rva)
    for i in range(n):
        at = rva + 4 + 48 * i
        tid = struct.unpack_from("<I", data, at)[0]
        stack_start, stack_size, stack_rva, context_size, context_rva = struct.unpack_from("<QIIII", data, at + 24)
        (flags,) = struct.unpack_from("<I", data, context_rva + 48)
        rsp, rbp = struct.unpack_from("<QQ", data, context_rva + 120 + 8 * 4)
        (rip,) = struct.unpack_from("<Q", data, context_rva + 248)
        threads.append(dict(id=tid, context_flags=flags, context_bytes=context_size, rip=format(rip, "x"),
                            rsp=format(rsp, "x"), rbp=format(rbp, "x"), stack_start=format(stack_start, "x"),
                            stack_bytes=stack_size))
    result["threads"] = threads

    modules = []
    size, rva = streams[MODULE_LIST]
    (n,) = struct.unpack_from("<I", data, rva)
    for i in range(n):
        at = rva + 4 + 108 * i
        base, image_size, _, _, name_rva = struct.unpack_from("<QIIII", data, at)
        cv_size, cv_rva = struct.unpack_from("<II", data, at + 76)
        build_id = ""
        if cv_size >= 24 and data[cv_rva : cv_rva + 4] == b"RSDS":
            build_id = data[cv_rva + 4 : cv_rva + 20].hex()
        modules.append(dict(base=format(base, "x"), size=image_size, path=string(name_rva), build_id=build_id))
    result["modules"] = modules

    size, rva = streams.get(LINUX_MAPS, (0, 0))
    result["maps"] = data[rva : rva + size].decode("utf-8", "replace")
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
