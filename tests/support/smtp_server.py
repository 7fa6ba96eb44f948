#!/usr/bin/env python3
"""A real SMTP server for tests and benchmarks: Debian's aiosmtpd, recording every mail it takes.

    smtp_server.py OUT PORTFILE [--reject STAGE:CODE] [--seconds N]

Listens on 127.0.0.1 on a free port and writes the port to PORTFILE when it is ready. Each mail
goes to OUT/NNNN.from (the sender), OUT/NNNN.to (the recipients, one a line) and OUT/NNNN.eml (the
data as received, with the dots of stuffed lines removed). --reject answers the stage (helo, mail,
rcpt, data or end) with the code (e.g. 451 or 554) and a text naming both. The server ends by
itself after N seconds (default 120), so that a test that dies cannot leave it behind."""
import argparse
import asyncio
import os
import socket

from aiosmtpd.smtp import SMTP, syntax


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("portfile")
    p.add_argument("--reject", default="")
    p.add_argument("--seconds", type=float, default=120)
    args = p.parse_args()
    stage, _, code = args.reject.partition(":")
    refusal = "%s refused at %s" % (code, stage) if stage else ""
    os.makedirs(args.out, exist_ok=True)
    count = [0]

    class Handler:
        async def handle_HELO(self, server, session, envelope, hostname):
            if stage == "helo":
                return refusal
            session.host_name = hostname
            return "250 test server"

        async def handle_MAIL(self, server, session, envelope, address, options):
            if stage == "mail":
                return refusal
            envelope.mail_from = address
            return "250 OK"

        async def handle_RCPT(self, server, session, envelope, address, options):
            if stage == "rcpt":
                return refusal
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if stage == "end":
                return refusal
            base = os.path.join(args.out, "%04d" % count[0])
            count[0] += 1
            with open(base + ".from", "w") as f:
                f.write(envelope.mail_from or "")
            with open(base + ".to", "w") as f:
                f.write("\n".join(envelope.rcpt_tos))
            with open(base + ".eml.part", "wb") as f:
                f.write(envelope.original_content or b"")
            os.rename(base + ".eml.part", base + ".eml")
            return "250 Message accepted for delivery"

    class Server(SMTP):
        @syntax("DATA")
        async def smtp_DATA(self, arg):
            if stage == "data":
                await self.push(refusal)
                return
            await super().smtp_DATA(arg)

    async def serve():
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.bind(("127.0.0.1", 0))
        sock.listen(8)
        loop = asyncio.get_running_loop()
        server = await loop.create_server(lambda: Server(Handler(), hostname="testserver"), sock=sock)
        tmp = args.portfile + ".part"
        with open(tmp, "w") as f:
            f.write(str(sock.getsockname()[1]))
        os.rename(tmp, args.portfile)
        async with server:
            await asyncio.sleep(args.seconds)

    asyncio.run(serve())


if __name__ == "__main__":
    main()
