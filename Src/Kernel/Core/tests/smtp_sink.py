"""A real SMTP server on loopback for the mail sender's tests.

Usage: smtp_sink.py FOLDER
Listens on 127.0.0.1 on a free port, prints "PORT <n>" and serves until it is
terminated. Each accepted message N is written to FOLDER as N.eml (the content
exactly as received, dot-stuffing undone) and N.env (HELO name, sender and
recipients, one per line); N.env appears last, by rename.
"""
import asyncio
import os
import socket
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".tmp", "w") as f:
            f.write("HELO %s\n" % session.host_name)
            f.write("FROM %s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("TO %s\n" % rcpt)
        os.rename(base + ".tmp", base + ".env")
        return "250 Message accepted"


def main():
    folder = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    sink = Sink(folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    loop.run_until_complete(
        loop.create_server(lambda: SMTP(sink, hostname="sink.test"), sock=listener))
    print("PORT %d" % listener.getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
