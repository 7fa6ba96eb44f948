#!/usr/bin/env python3
"""Reads a raw HTTP request holding a multipart/form-data body (as capture_server.py stores it)
with python's email parser and prints one line per field: the field name, the attachment's file
name (or "-"), and the bytes in hex, separated by blanks. Nested multipart/mixed parts give one
line per attachment under their field's name."""
import email.parser
import email.policy
import sys


def main():
    raw = open(sys.argv[1], "rb").read()
    head, _, body = raw.partition(b"\r\n\r\n")
    ctype = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-type":
            ctype = value.strip()
    if ctype is None:
        sys.exit("no Content-Type")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + ctype + b"\r\n\r\n" + body)
    if not message.is_multipart() or message.defects:
        sys.exit("not a sound multipart body: %r" % (message.defects,))
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        if part.is_multipart():
            for inner in part.iter_parts():
                data = inner.get_payload(decode=True)
                print(name, inner.get_filename(), data.hex())
        else:
            print(name, "-", part.get_payload(decode=True).hex())


if __name__ == "__main__":
    main()
