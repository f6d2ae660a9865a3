#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Captures what a real PostgreSQL server sends and writes it as the seeds of
the backend targets (fuzz/corpus/pg_messages, pg_exchange, check_batch and
scram).

    fuzz/capture_seeds.py

Starts a throwaway test server (tests/env/servers), logs in once per password
method (cleartext, MD5, SCRAM-SHA-256) and runs a few queries whose answers
hold every message the client parses: RowDescription, DataRow with NULLs,
CommandComplete, EmptyQueryResponse, NoticeResponse, ErrorResponse. A failed
login adds a startup ErrorResponse. For the scram target the SCRAM role gets a
verifier of 4 iterations for the password "pencil" and the client nonce is the
target's fixed one, so the server's messages verify against the target's
client state. The server is stopped again on every way out.
"""
import base64
import hashlib
import hmac
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SERVERS = os.path.join(ROOT, "tests", "env", "servers")

# Must match fuzz/scram.cpp.
SCRAM_NONCE = "AAECAwQFBgcICQoLDA0ODxAR"
SCRAM_PASSWORD = "pencil"

QUERIES = [
    "select 1 as one, null::text as nothing, 'it''s \u00fc' as text, ''::text as empty",
    "select g, g * 2 as twice from generate_series(1, 3) g",
    "select 1/0",
    "",
    "do $$ begin raise notice 'hi'; end $$",
    "select 1 as a; select 2 as b",
]


def message(kind, payload):
    return kind + struct.pack("!I", len(payload) + 4) + payload


class Session:
    """A client that records every byte the server sends."""

    def __init__(self, port, user, password, nonce=None):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.user = user.encode()
        self.password = password.encode()
        self.nonce = nonce or base64.b64encode(os.urandom(18)).decode()
        self.received = b""
        self.sasl = []  # the data of the SASL requests 11 and 12
        params = b"user\0" + self.user + b"\0database\0postgres\0client_encoding\0UTF8\0\0"
        body = struct.pack("!I", 196608) + params
        self.sock.sendall(struct.pack("!I", len(body) + 4) + body)
        self.ok = self.until_ready(startup=True)

    def read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise EOFError("server closed the connection")
            data += chunk
        self.received += data
        return data

    def until_ready(self, startup=False):
        """Reads up to ReadyForQuery, answering password requests. A startup
        error ends the connection: False then."""
        while True:
            head = self.read(5)
            kind, length = head[:1], struct.unpack("!I", head[1:])[0]
            payload = self.read(length - 4)
            if kind == b"R":
                self.authenticate(struct.unpack("!I", payload[:4])[0], payload[4:])
            elif kind == b"E" and startup:
                return False
            elif kind == b"Z":
                return True

    def authenticate(self, code, data):
        if code == 3:
            self.sock.sendall(message(b"p", self.password + b"\0"))
        elif code == 5:
            inner = hashlib.md5(self.password + self.user).hexdigest().encode()
            outer = hashlib.md5(inner + data[:4]).hexdigest().encode()
            self.sock.sendall(message(b"p", b"md5" + outer + b"\0"))
        elif code == 10:
            self.bare = "n=,r=" + self.nonce
            first = ("n,," + self.bare).encode()
            self.sock.sendall(message(b"p", b"SCRAM-SHA-256\0" + struct.pack("!I", len(first)) + first))
        elif code == 11:
            self.sasl.append(data)
            attrs = dict(a.split("=", 1) for a in data.decode().split(","))
            salted = hashlib.pbkdf2_hmac("sha256", self.password, base64.b64decode(attrs["s"]), int(attrs["i"]))
            client_key = hmac.digest(salted, b"Client Key", "sha256")
            without_proof = "c=biws,r=" + attrs["r"]
            auth = ",".join([self.bare, data.decode(), without_proof]).encode()
            signature = hmac.digest(hashlib.sha256(client_key).digest(), auth, "sha256")
            proof = bytes(a ^ b for a, b in zip(client_key, signature))
            self.sock.sendall(message(b"p", (without_proof + ",p=" + base64.b64encode(proof).decode()).encode()))
        elif code == 12:
            self.sasl.append(data)

    def query(self, sql):
        start = len(self.received)
        self.sock.sendall(message(b"Q", sql.encode() + b"\0"))
        self.until_ready()
        return self.received[start:]

    def close(self):
        self.sock.sendall(message(b"X", b""))
        self.sock.close()


def scram_verifier(password, salt, iterations):
    salted = hashlib.pbkdf2_hmac("sha256", password.encode(), salt, iterations)
    stored = hashlib.sha256(hmac.digest(salted, b"Client Key", "sha256")).digest()
    server = hmac.digest(salted, b"Server Key", "sha256")
    b64 = lambda b: base64.b64encode(b).decode()
    return f"SCRAM-SHA-256${iterations}:{b64(salt)}${b64(stored)}:{b64(server)}"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def facts(state):
    env = {}
    with open(os.path.join(state, "env")) as f:
        for line in f:
            name, _, value = line.removeprefix("export ").rstrip("\n").partition("=")
            env[name] = subprocess.run(["bash", "-c", f"printf %s {value}"], capture_output=True, text=True).stdout
    return env


def capture(env):
    port = int(env["PGTEST_PORT"])
    password = env["PGTEST_PW_PASSWORD"]
    scram_user = env["PGTEST_PW_SCRAM_USER"]

    replies = None
    for method, user in [("clear", env["PGTEST_PW_CLEAR_USER"]), ("md5", env["PGTEST_PW_MD5_USER"]),
                         ("scram", scram_user)]:
        s = Session(port, user, password)
        assert s.ok, f"login as {user} failed"
        startup = s.received
        if replies is None:
            replies = [s.query(q) for q in QUERIES]
        s.close()
        # The exchange target: its settings byte (bit 0: a password), the
        # login, then the answers to its four queries.
        write("pg_exchange", f"login_{method}", b"\x01" + startup + b"".join(replies[:4]))
        # The batch target: three checks and a query at the end, a password.
        write("check_batch", f"login_{method}", b"\x86" + startup + b"".join(replies[:4]))
        # The framing target: its byte sets the read size (0: unlimited).
        write("pg_messages", f"login_{method}", b"\x00" + startup)
    for i, reply in enumerate(replies):
        write("pg_messages", f"query_{i}", bytes([i * 3]) + reply)
    write("pg_exchange", "budget_512", b"\x05" + startup + replies[0] + replies[1] + replies[5] + replies[4])
    write("pg_exchange", "error_empty_notice", b"\x01" + startup + b"".join(replies[2:5]) + replies[0])
    write("check_batch", "budget_512", b"\x96" + startup + replies[0] + replies[1] + replies[5] + replies[4])
    write("check_batch", "error_empty_notice", b"\x86" + startup + b"".join(replies[2:5]) + replies[0])

    s = Session(port, "no_such_role", password)
    assert not s.ok
    write("pg_exchange", "login_error", b"\x00" + s.received)
    write("pg_messages", "login_error", b"\x07" + s.received)

    # SCRAM with the target's nonce and a cheap verifier for its password.
    salt = b"\x00fuzz-salt\xff"
    verifier = scram_verifier(SCRAM_PASSWORD, salt, 4)
    subprocess.run(["psql", "-h", "127.0.0.1", "-p", str(port), "-U", "postgres", "-d", "postgres", "-qAtc",
                    f"alter role {scram_user} password '{verifier}'"], check=True)
    s = Session(port, scram_user, SCRAM_PASSWORD, SCRAM_NONCE)
    assert s.ok and len(s.sasl) == 2, "SCRAM login with the fixed nonce failed"
    s.close()
    write("scram", "server_messages", s.sasl[0] + b"\0" + s.sasl[1])
    write("scram", "wrong_signature", s.sasl[0] + b"\0v=" + base64.b64encode(bytes(32)))


def main():
    state = tempfile.mkdtemp(prefix="ostrel-seeds.")
    try:
        subprocess.run([SERVERS, "start", state], check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, PGTEST_NO_STANDBY="1"))
        capture(facts(state))
    finally:
        subprocess.run([SERVERS, "stop", state], stdout=subprocess.DEVNULL)
        shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    main()
