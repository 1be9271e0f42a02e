"""A stand-in update site for the upgrade tests: HTTPS (and one plain HTTP port) on 127.0.0.1.

Serves files below --root. Per-path behaviour comes from the JSON file --routes, read at each
request: {"/path": {"mode": ..., ...}} with the modes
  status    answer "status" with the file (or "body") and its Content-Length
  nolength  the file without Content-Length (the end of the body is the end of the connection)
  truncate  announce the file's length, send half of it and close
  oversize  announce "length" bytes, send a little and close
  redirect  answer 302 with "location"
  slow      the file in pieces of "chunk" bytes (1 KiB), "delay" seconds apart, with its length
  drop      close the connection without an answer
  garbage   answer with a line that is no HTTP at all
Every request is appended to --log as one JSON line: port kind, request line, headers, body.
Prints "PORTS <https> <http>" once both listen.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--routes", required=True)
    args = ap.parse_args()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        scheme = "https"

        def log_message(self, *a):
            pass

        def record(self, body):
            entry = {"scheme": self.scheme, "requestline": self.requestline,
                     "headers": [[k, v] for k, v in self.headers.items()],
                     "body": body.decode("latin-1")}
            with lock, open(args.log, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

        def route(self):
            try:
                with open(args.routes, encoding="utf-8") as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            return routes.get(self.path.split("?")[0], {})

        def file_bytes(self, r):
            if "body" in r:
                return r["body"].encode("latin-1")
            path = os.path.join(args.root, self.path.split("?")[0].lstrip("/"))
            if not os.path.isfile(path):
                return None
            with open(path, "rb") as f:
                return f.read()

        def answer(self, body):
            self.record(body)
            r = self.route()
            mode = r.get("mode", "")
            data = self.file_bytes(r)
            if mode == "drop":
                self.close_connection = True
                return
            if mode == "garbage":
                self.wfile.write(b"SSH-2.0-OpenSSH_9.2\r\n")
                self.close_connection = True
                return
            if mode == "redirect":
                self.send_response(302)
                self.send_header("Location", r["location"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if data is None:
                data = b"<html>not found</html>"
                status = 404
            else:
                status = r.get("status", 200)
            self.send_response(status)
            if mode == "nolength":
                self.end_headers()
                self.wfile.write(data)
            elif mode == "truncate":
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
            elif mode == "oversize":
                self.send_header("Content-Length", str(int(r["length"])))
                self.end_headers()
                self.wfile.write(b"\0" * 4096)
            elif mode == "slow":
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                step = int(r.get("chunk", 1024))
                for i in range(0, len(data), step):
                    self.wfile.write(data[i:i + step])
                    self.wfile.flush()
                    time.sleep(r.get("delay", 0.1))
            else:
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
            self.close_connection = True

        def do_GET(self):
            try:
                self.answer(b"")
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0") or 0)
            body = self.rfile.read(n) if n > 0 else b""
            try:
                self.answer(body)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    class PlainHandler(Handler):
        scheme = "http"

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    tls = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tls.socket = ctx.wrap_socket(tls.socket, server_side=True)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PlainHandler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    # A test that ends without stopping the site must not leave it running.
    def watch_parent(parent=os.getppid()):
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)
    threading.Thread(target=watch_parent, daemon=True).start()
    print("PORTS %d %d" % (tls.server_address[1], plain.server_address[1]), flush=True)
    try:
        tls.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
