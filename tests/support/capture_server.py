#!/usr/bin/env python3
"""An HTTP/1.0 server for tests that stores every request it gets, byte for byte.

    capture_server.py ROOT OUT PORTFILE [SECONDS]

Listens on 127.0.0.1 on a free port and writes the port to PORTFILE when it is ready. Each request
(head, and a body read to its Content-Length) goes to OUT/NNNN.raw before the answer is sent. A GET
of a file under ROOT answers with that file; everything else with a small HTML page. It ends by
itself after SECONDS (default 120), so that a test that dies cannot leave it behind."""
import os
import socket
import sys
import threading

TYPES = {".html": "text/html", ".htm": "text/html", ".gif": "image/gif", ".txt": "text/plain"}


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    while len(body) < length:
        chunk = conn.recv(min(65536, length - len(body)))
        if not chunk:
            break
        body += chunk
    # What a client sends beyond its Content-Length (a CR LF after a POST body) is no part of it.
    return head + b"\r\n\r\n" + body[:length]


def answer(root, request):
    line = request.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
    method, target = (line + ["", ""])[:2]
    path = target.split("?", 1)[0].lstrip("/")
    full = os.path.realpath(os.path.join(root, path))
    if method == "GET" and path and full.startswith(os.path.realpath(root) + os.sep) \
            and os.path.isfile(full):
        with open(full, "rb") as f:
            body = f.read()
        kind = TYPES.get(os.path.splitext(full)[1], "application/octet-stream")
    else:
        body = b"<html><head><title>Empfangen</title></head><body>Empfangen</body></html>"
        kind = "text/html"
    return (b"HTTP/1.0 200 OK\r\nContent-Type: " + kind.encode() +
            b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def main():
    root, out, portfile = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 120.0
    os.makedirs(out, exist_ok=True)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    threading.Timer(seconds, lambda: os._exit(0)).start()
    tmp = portfile + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, portfile)
    count = 0
    while True:
        conn, _ = listener.accept()
        with conn:
            conn.settimeout(30)
            try:
                request = read_request(conn)
            except OSError:
                continue
            if not request:
                continue
            name = os.path.join(out, "%04d.raw" % count)
            count += 1
            with open(name + ".tmp", "wb") as f:
                f.write(request)
            os.rename(name + ".tmp", name)
            try:
                conn.sendall(answer(root, request))
            except OSError:
                pass


if __name__ == "__main__":
    main()
