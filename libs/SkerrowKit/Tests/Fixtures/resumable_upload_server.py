#!/usr/bin/env python3
"""A resumable upload service for the feedback delivery tests, written apart from the client.

serve FOLDER   listens on 127.0.0.1 (a free port, printed as the first line of output) and keeps
               each upload "/upload/<name>" as FOLDER/<name>. A PUT carries
               "Content-Range: bytes FIRST-LAST/TOTAL" with those bytes, or "bytes */TOTAL" with
               no body to ask how far the upload has come. The answer is 201 once all TOTAL bytes
               are held, else 308 with "Range: bytes=0-<last byte held>" (no Range while nothing
               is held). A chunk that does not start where the held bytes end is not taken.
crc FILE       prints the CRC-32C of FILE (crcmod's predefined "crc-32c") in decimal.
"""
import http.server
import os
import re
import sys

RANGE = re.compile(r"^bytes (?:(\d+)-(\d+)|\*)/(\d+)$")


def make_handler(folder):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, held=None):
            self.send_response(status)
            if held:
                self.send_header("Range", "bytes=0-%d" % (held - 1))
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_PUT(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            match = RANGE.match(self.headers.get("Content-Range", ""))
            name = self.path.split("?")[0].rsplit("/", 1)[-1]
            if not self.path.startswith("/upload/") or not match or not re.fullmatch(r"[\w.-]+", name):
                self.answer(400)
                return
            path = os.path.join(folder, name)
            held = os.path.getsize(path) if os.path.exists(path) else 0
            total = int(match.group(3))
            if match.group(1) is not None:
                first, last = int(match.group(1)), int(match.group(2))
                if first == held and last - first + 1 == len(body) and last < total:
                    with open(path, "ab") as stored:
                        stored.write(body)
                    held += len(body)
            self.answer(201 if held == total else 308, held)

    return Handler


def main():
    if sys.argv[1] == "crc":
        import crcmod.predefined

        with open(sys.argv[2], "rb") as data:
            print(crcmod.predefined.mkCrcFun("crc-32c")(data.read()))
        return
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(sys.argv[2]))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
