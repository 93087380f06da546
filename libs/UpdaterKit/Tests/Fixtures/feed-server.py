"""A loopback feed server for the newer-build probe tests. Prints its port, then one line per
request: "<path>\t<User-Agent>\t<Cache-Control>". Routes:
  /feed/<fixture>  200 with the fixture file's bytes
  /text/<words>    200 with the words as the body
  /status/<code>   that status with a short body
  /slow/<seconds>  waits, then 200 with feed.xml
  /silent          sends nothing for 33 seconds, then closes"""
import http.server
import os
import sys
import time
import urllib.parse

FIXTURES = os.path.dirname(os.path.abspath(__file__))


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("%s\t%s\t%s" % (self.path, self.headers.get("User-Agent", ""), self.headers.get("Cache-Control", "")),
              flush=True)
        parts = self.path.split("/", 2)
        route, argument = parts[1], urllib.parse.unquote(parts[2]) if len(parts) > 2 else ""
        if route == "feed":
            with open(os.path.join(FIXTURES, os.path.basename(argument)), "rb") as feed:
                self.reply(200, feed.read())
        elif route == "text":
            self.reply(200, argument.encode())
        elif route == "status":
            self.reply(int(argument), b"no feed here\n")
        elif route == "slow":
            time.sleep(float(argument))
            with open(os.path.join(FIXTURES, "feed.xml"), "rb") as feed:
                self.reply(200, feed.read())
        elif route == "silent":
            time.sleep(33)
        else:
            self.reply(404, b"")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/rss+xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
