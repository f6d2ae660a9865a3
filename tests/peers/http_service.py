#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Scripted HTTP(S) peer for the upload tests, also usable as a forward proxy.

    http_service.py STATE_DIR [CERT KEY]

Listens on 127.0.0.1 at a free port (TLS with CERT and KEY) and prints the
port on standard output. Every request is appended to STATE_DIR/log.jsonl
(method, target as sent, headers, body in hex) before it is answered. The
answer is the entry of STATE_DIR/script.json named by the path of the target
(so a proxy request "POST http://host/p" is answered like "POST /p"); 404 if
there is none. An entry holds "status", optionally "reason" (null writes a
status line without one), "headers" and "body". Each connection carries one
request. Runs until it is terminated or its standard input ends, so it never
outlives the test that started it.
"""
import http
import http.server
import json
import os
import ssl
import sys
import threading
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {
            "method": self.command,
            "target": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.hex(),
        }
        with open(os.path.join(state, "log.jsonl"), "a") as log:
            log.write(json.dumps(entry) + "\n")

        try:
            with open(os.path.join(state, "script.json")) as f:
                script = json.load(f)
        except FileNotFoundError:
            script = {}
        path = urllib.parse.urlsplit(self.path).path if self.command != "CONNECT" else self.path
        r = script.get(path, {"status": 404})
        status = r["status"]
        reason = r.get("reason", standard_reason(status))
        payload = r.get("body", "").encode()
        head = f"HTTP/1.1 {status}" + ("" if reason is None else f" {reason}") + "\r\n"
        head += f"Content-Length: {len(payload)}\r\nConnection: close\r\n"
        for k, v in r.get("headers", {}).items():
            head += f"{k}: {v}\r\n"
        self.close_connection = True
        try:
            self.wfile.write(head.encode() + b"\r\n" + payload)
            self.wfile.flush()
        except OSError:
            pass  # the client stopped reading (it caps what it takes)

    do_GET = do_POST = do_PUT = do_CONNECT = answer

    def log_message(self, *args):
        pass


def standard_reason(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return None


def exit_with_parent():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    state = sys.argv[1]
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.state = state
    if len(sys.argv) == 4:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
