"""Loopback servers for the delivery tests. Each prints its port on the first line of standard
output, records what it received under the given folder and runs until it is terminated. With
--delay the smtp, http and ftp servers wait that many seconds after the whole message or file has
come, then write "answering" under the folder and answer."""
import argparse
import asyncio
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time


def announce(port):
    print(port, flush=True)


def publish(args, name, data):
    """Writes a whole file under its name at once: a test that waits for the name then reads it all,
    however slowly this process writes on a busy machine."""
    part = os.path.join(args.out, name + ".part")
    with open(part, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    os.replace(part, os.path.join(args.out, name))


def mark_answering(args):
    open(os.path.join(args.out, "answering"), "w").close()


def smtp(args):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

    log = open(os.path.join(args.out, "commands.txt"), "a", buffering=1)

    class Recorder(SMTP):
        def connection_made(self, transport):
            super().connection_made(transport)
            reader = self._reader
            if getattr(reader, "recorded", False):
                return
            reader.recorded = True
            orig = reader.readuntil
            state = {"data": False}

            async def readuntil(*a, **k):
                line = await orig(*a, **k)
                text = line.rstrip(b"\r\n").decode("latin-1")
                if state["data"]:
                    if text == ".":
                        state["data"] = False
                else:
                    implicit = self.transport.get_extra_info("sslcontext") is not None
                    tls = "tls" if self._tls_protocol or implicit else "plain"
                    log.write(tls + " " + text + "\n")
                    if text.upper() == "DATA":
                        state["data"] = True
                return line

            reader.readuntil = readuntil

        async def smtp_AUTH(self, arg):
            if args.mode == "noauth":
                return await self.push("502 5.5.1 Command not implemented")
            return await super().smtp_AUTH(arg)

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.mode == "rcpt550":
                return "550 5.1.1 No such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if args.delay:
                await asyncio.sleep(args.delay)
                mark_answering(args)
            # The envelope first: a test that saw the message finds the envelope too.
            publish(args, "envelope.json", json.dumps({"from": envelope.mail_from, "to": envelope.rcpt_tos}))
            publish(args, "message.eml", envelope.original_content or envelope.content)
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user and \
            auth_data.password.decode() == args.password
        tls = session.ssl or server.transport.get_extra_info("sslcontext") is not None
        log.write("auth %s %s\n" % ("tls" if tls else "plain", "ok" if ok else "bad"))
        return AuthResult(success=ok)

    kwargs = {}
    if args.mode == "tls":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        kwargs = dict(tls_context=ctx, require_starttls=False, authenticator=authenticator, auth_require_tls=True)
    elif args.mode == "implicit":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        kwargs = dict(ssl_context=ctx, authenticator=authenticator, auth_require_tls=False)
    elif args.mode == "auth":
        # Offers AUTH without any encryption: a client must not take the offer.
        kwargs = dict(authenticator=authenticator, auth_require_tls=False)

    class C(Controller):
        def factory(self):
            return Recorder(self.handler, **self.SMTP_kwargs)

    sock = socket.socket()
    sock.bind(("127.0.0.1", args.port))
    port = sock.getsockname()[1]
    sock.close()
    c = C(Handler(), hostname="127.0.0.1", port=port, server_hostname="localhost", **kwargs)
    c.start()
    announce(port)
    threading.Event().wait()


def http(args):
    import http.server

    class H(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def do_GET(self):
            self.do_POST()

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(n)
            with open(os.path.join(args.out, "requests.txt"), "a") as f:
                f.write("%s %s %d\n" % (self.command, self.path, len(body)))
            if self.path != "/next":
                publish(args, "headers.txt", self.path + "\n" + str(self.headers))
                publish(args, "request.bin", body)
            if args.delay:
                time.sleep(args.delay)
                mark_answering(args)
            status = 200 if self.path == "/next" else args.status
            self.send_response(status)
            if status in (301, 302, 303):
                self.send_header("Location", "/next")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")

        def log_message(self, *a):
            pass

    srv = http.server.HTTPServer(("127.0.0.1", 0), H)
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    announce(srv.server_address[1])
    srv.serve_forever()


def tracker(args):
    """A tracker of the Mantis kind on canned pages: no earlier report, a new one is filed. Every
    request goes to requests.txt ("METHOD path") with its body in body-<n>.bin."""
    import http.server

    pages = {
        "/bt/login.php": "REDIRECT:/bt/my_view_page.php",
        "/bt/my_view_page.php": '<a href="bug_report_page.php">Report</a>',
        "/bt/view_all_set.php": "REDIRECT:view_all_bug_page.php",
        "/bt/view_all_bug_page.php": '<input type="submit" name="reset_query_button" value="Reset"><p>No bugs</p>',
        "/bt/bug_report_advanced_page.php": '<input name="bug_report_token" value="T1"><input name="file" '
        'type="file"><select name="category_id"><option value="4">Crash</option></select>',
        "/bt/bug_report.php": '<a href="view.php?id=42">View</a>',
    }
    count = [0]

    class H(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def do_GET(self):
            self.do_POST()

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(n)
            count[0] += 1
            with open(os.path.join(args.out, "body-%d.bin" % count[0]), "wb") as f:
                f.write(body)
            with open(os.path.join(args.out, "requests.txt"), "a") as f:
                f.write("%s %s\n" % (self.command, self.path))
            with open(os.path.join(args.out, "logins.txt"), "a") as f:
                f.write("%s\n" % self.headers.get("Authorization", ""))
            page = pages.get(self.path.split("?")[0])
            if page is None:
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if page.startswith("REDIRECT:"):
                self.send_response(302)
                self.send_header("Location", page[9:])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            data = page.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *a):
            pass

    srv = http.server.HTTPServer(("127.0.0.1", 0), H)
    if args.cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(args.cert, args.key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    announce(srv.server_address[1])
    srv.serve_forever()


def ftp(args):
    """Modes: plain (no TLS), tls (AUTH TLS with the given certificate), tls-readonly (STOR refused).
    Every command goes to commands.txt as "tls|plain COMMAND [argument]"."""
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.disable(logging.CRITICAL)
    auth = DummyAuthorizer()
    perm = "elr" if args.mode.endswith("readonly") else "elradfmwMT"
    auth.add_user(args.user, args.password, args.out, perm=perm)
    log = open(os.path.join(args.out, "commands.txt"), "a", buffering=1)
    tls = args.mode.startswith("tls")
    base = TLS_FTPHandler if tls else FTPHandler

    class Recorder(base):
        def pre_process_command(self, line, cmd, arg):
            log.write("%s %s\n" % ("tls" if getattr(self, "_ssl_established", False) else "plain", line))
            return super().pre_process_command(line, cmd, arg)

        def respond(self, resp, *a, **k):
            if args.delay and resp.startswith("226"):
                time.sleep(args.delay)
                mark_answering(args)
            return super().respond(resp, *a, **k)

    if tls:
        Recorder.certfile = args.cert
        Recorder.keyfile = args.key
        from pyftpdlib.handlers import TLS_DTPHandler

        class DataChannel(TLS_DTPHandler):
            # A client may start the data connection's handshake before its STOR: the server's
            # own channel would take the early bytes for a hang-up.
            def readable(self):
                return self._ssl_accepting or super().readable()

        Recorder.dtp_handler = DataChannel
    Recorder.authorizer = auth
    srv = FTPServer(("127.0.0.1", 0), Recorder)
    announce(srv.address[1])
    srv.serve_forever()


def hangup(args):
    """Sends the greeting (may be empty), reads one line and closes the connection: a server that
    hangs up on the client."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(8)
    announce(s.getsockname()[1])
    greeting = args.greeting.encode().decode("unicode_escape").encode("latin-1")
    while True:
        c, _ = s.accept()
        if greeting:
            c.sendall(greeting)
        c.settimeout(10)
        try:
            c.recv(4096)
        except OSError:
            pass
        c.close()


def dnsloop(args):
    """Answers every query with its own id and question and an MX record whose exchange name is
    a compression pointer to itself."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    announce(s.getsockname()[1])
    while True:
        q, peer = s.recvfrom(4096)
        ident = q[:2]
        question = q[12:]
        header = ident + struct.pack(">HHHHH", 0x8180, 1, 1, 0, 0)
        answer_offset = 12 + len(question)
        name_offset = answer_offset + 12 + 2
        rdata = struct.pack(">H", 10) + struct.pack(">H", 0xC000 | name_offset)
        rr = struct.pack(">H", 0xC00C) + struct.pack(">HHIH", 15, 1, 60, len(rdata)) + rdata
        s.sendto(header + question + rr, peer)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind")
    p.add_argument("--out", default=".")
    p.add_argument("--mode", default="plain")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", default="u")
    p.add_argument("--password", default="p")
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--greeting", default="")
    p.add_argument("--delay", type=float, default=0)
    args = p.parse_args()
    {"smtp": smtp, "http": http, "ftp": ftp, "dnsloop": dnsloop, "tracker": tracker,
     "hangup": hangup}[args.kind](args)


if __name__ == "__main__":
    main()
