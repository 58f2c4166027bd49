#!/usr/bin/env python3
"""A hand-made peer of Tavolin's instance socket, for the end-to-end tests.

usage: handoff_peer.py MODE SOCKET [PATH...]
  open      send a well-formed request with the paths; exit 0 when it is acknowledged
  refused   send a well-formed request; exit 0 when the connection is closed unanswered
  garbage   random bytes          | each of these exits 0 when the server drops the
  huge      a header of 4 GiB     | connection without an acknowledgement
  badutf8   invalid UTF-8 path    |
  relative  a relative path       |
  version   an unknown version    |
  slow      a request one byte at a time, too slowly
  silent    connect and send nothing
  listen    (as a server) accept connections at SOCKET and log every byte received to
            the file given as PATH until killed

Exit status: 0 when the server answered as expected, 1 when it did not, 3 when the
peer could not get as far as asking (no socket, no permission to reach it).
"""
import os
import random
import socket
import struct
import sys
import time

MAGIC, VERSION, OPEN, ACK = 0x54564C4E, 1, 1, 2


def frame(kind, payload, version=VERSION, length=None):
    size = len(payload) if length is None else length
    return struct.pack(">IHHI", MAGIC, version, kind, size) + payload


def open_payload(paths):
    out = struct.pack(">I", len(paths))
    for p in paths:
        data = p if isinstance(p, bytes) else p.encode()
        out += struct.pack(">I", len(data)) + data
    return out


def answer(sock, timeout):
    """'ack', 'closed' or 'timeout'."""
    sock.settimeout(timeout)
    data = b""
    try:
        while len(data) < 12:
            chunk = sock.recv(64)
            if not chunk:
                return "closed"
            data += chunk
    except socket.timeout:
        return "timeout"
    except ConnectionResetError:
        return "closed"
    return "ack" if data[:12] == frame(ACK, b"") else "closed"


def send(sock, data):
    try:
        sock.sendall(data)
    except (BrokenPipeError, ConnectionResetError):
        pass


def main():
    mode, path = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    if mode == "listen":
        server = socket.socket(socket.AF_UNIX)
        server.bind(path)
        server.listen(8)
        with open(rest[0], "ab", buffering=0) as log:
            log.write(b"")
            while True:
                conn, _ = server.accept()
                log.write(b"[connection]")
                conn.settimeout(2)
                try:
                    while True:
                        data = conn.recv(4096)
                        if not data:
                            break
                        log.write(data)
                except socket.timeout:
                    pass
                conn.close()
    sock = socket.socket(socket.AF_UNIX)
    try:
        sock.connect(path)
    except OSError as error:
        print(f"handoff_peer {mode}: cannot connect to {path}: {error}", file=sys.stderr)
        return 3
    want = "closed"
    if mode == "open":
        send(sock, frame(OPEN, open_payload(rest)))
        want = "ack"
    elif mode == "refused":
        send(sock, frame(OPEN, open_payload(rest)))
    elif mode == "garbage":
        send(sock, bytes(random.getrandbits(8) for _ in range(4096)))
    elif mode == "huge":
        send(sock, frame(OPEN, b"\0" * 64, length=0xFFFFFFFF))
    elif mode == "badutf8":
        send(sock, frame(OPEN, open_payload([b"/tmp/\xff\xfe.txt"])))
    elif mode == "relative":
        send(sock, frame(OPEN, open_payload(["relative.txt"])))
    elif mode == "version":
        send(sock, frame(OPEN, open_payload(["/tmp/x.txt"]), version=99))
    elif mode == "slow":
        data = frame(OPEN, open_payload(["/tmp/slow.txt"]))
        try:
            for byte in data:
                sock.sendall(bytes([byte]))
                time.sleep(1)
        except (BrokenPipeError, ConnectionResetError):
            pass
    elif mode == "silent":
        pass
    got = answer(sock, 15)
    if got != want:
        print(f"handoff_peer {mode}: got {got}, expected {want}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
