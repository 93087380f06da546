#!/usr/bin/env python3
"""Writes a gzip tar archive to standard output with the entries named on the command line,
so tests can build archives that tar itself refuses to make. Each argument is KIND:NAME[:TARGET]
with KIND one of file, dir, symlink, hardlink, chardev, fifo."""
import io
import sys
import tarfile

buffer = io.BytesIO()
with tarfile.open(fileobj=buffer, mode="w:gz", format=tarfile.GNU_FORMAT) as archive:
    for argument in sys.argv[1:]:
        kind, name, *rest = argument.split(":", 2)
        info = tarfile.TarInfo(name)
        info.mode = 0o755
        data = None
        if kind == "file":
            data = b"content of " + name.encode()
            info.size = len(data)
        elif kind == "dir":
            info.type = tarfile.DIRTYPE
        elif kind == "symlink":
            info.type, info.linkname = tarfile.SYMTYPE, rest[0]
        elif kind == "hardlink":
            info.type, info.linkname = tarfile.LNKTYPE, rest[0]
        elif kind == "chardev":
            info.type, info.devmajor, info.devminor = tarfile.CHRTYPE, 1, 3
        elif kind == "fifo":
            info.type = tarfile.FIFOTYPE
        archive.addfile(info, io.BytesIO(data) if data is not None else None)
sys.stdout.buffer.write(buffer.getvalue())
