#!/usr/bin/env python3
"""A small HTTP/1.0 server for the browser's end-to-end tests: it serves the files of a folder and
stores every request it gets, raw, as it came (request line, header lines, and the body read to its
Content-Length).

    capture_server.py ROOT LOGDIR PORTFILE [SECONDS]

It listens on 127.0.0.1 at a free port, which it writes to PORTFILE once it accepts connections.
Every request goes to LOGDIR/request-NNNN.txt, and its request line is appended to
LOGDIR/requests.log. A path naming a file under ROOT gets that file; any other path a short HTML
page, so that a navigation the test causes ends normally. The server ends by itself after SECONDS
(default 120), so a test that dies cannot leave it behind.
"""
import os
import socket
import sys
import threading
import time

TYPES = {".html": "text/html", ".htm": "text/html", ".gif": "image/gif", ".png": "image/png",
         ".jpg": "image/jpeg", ".txt": "text/plain"}


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
        if len(data) > 16 << 20:
            return data
    sep = b"\r\n\r\n" if b"\r\n\r\n" in data else b"\n\n"
    head, _, body = data.partition(sep)
    length = 0
    for line in head.split(b"\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                length = int(value.strip())
            except ValueError:
                length = 0
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + sep + body


def answer(root, request_line):
    parts = request_line.split(" ")
    path = parts[1] if len(parts) > 1 else "/"
    local = os.path.normpath(os.path.join(root, path.split("?", 1)[0].lstrip("/")))
    if local.startswith(os.path.normpath(root) + os.sep) and os.path.isfile(local):
        with open(local, "rb") as f:
            body = f.read()
        kind = TYPES.get(os.path.splitext(local)[1].lower(), "application/octet-stream")
    else:
        body = b"<HTML><BODY>captured</BODY></HTML>"
        kind = "text/html"
    return (b"HTTP/1.0 200 OK\r\nContent-Type: " + kind.encode() + b"\r\nContent-Length: " +
            str(len(body)).encode() + b"\r\n\r\n" + body)


def main():
    root, logdir, portfile = sys.argv[1], sys.argv[2], sys.argv[3]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0
    os.makedirs(logdir, exist_ok=True)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    server.settimeout(0.5)
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.getsockname()[1]))
    os.replace(tmp, portfile)
    lock = threading.Lock()
    count = [0]

    def serve(conn):
        try:
            conn.settimeout(10)
            raw = read_request(conn)
            if not raw:
                return
            line = raw.split(b"\n", 1)[0].rstrip(b"\r").decode("latin-1")
            with lock:
                count[0] += 1
                with open(os.path.join(logdir, "request-%04d.txt" % count[0]), "wb") as f:
                    f.write(raw)
                with open(os.path.join(logdir, "requests.log"), "a") as f:
                    f.write(line + "\n")
            conn.sendall(answer(root, line))
        except OSError:
            pass
        finally:
            conn.close()

    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
    server.close()


if __name__ == "__main__":
    main()
