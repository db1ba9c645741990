#!/usr/bin/python3
"""The FTP peer of the access tests: pyftpdlib on a free port of
127.0.0.1, printing its port as the first line.

  --root DIR          the served folder
  --user NAME:PASS    a user with full rights on DIR
  --anonymous         anonymous read access to DIR
  --tls CERT KEY      explicit TLS (AUTH TLS); with --implicit at once
  --no-mlst           no MLST/MLSD in FEAT, so clients use LIST
  --local-times       LIST and MLSD times in the server's local time
  --masquerade ADDR   the address PASV replies name (clients must ignore it)
  --log FILE          every command received, one per line
  --silent            accept connections and never greet
  --feat LINE         a FEAT line in place of the server's own (repeatable;
                      "" for an empty list)
  --answer CMD:REPLY  answer the command CMD with REPLY, unprocessed
  --throttle BYTES    data connections move at most BYTES a second
  --cut BYTES         the first RETR loses its data connection after BYTES
                      (426), as a broken line would
  --cut-store BYTES   the first STOR loses its data connection after about
                      BYTES (426), keeping what came before
  --no-replace        RNTO refuses (553) a target that exists, as some
                      servers do
  --refuse-rename N   the first N RNTO are refused (450 busy); -1 refuses all
  --cut-times N       --cut breaks the first N RETR, not only the first
  --ignore-rest       REST is answered 350 and RETR still sends from byte 0
  --half-size         SIZE reports half the file's size
  --drop-store BYTES  the first STOR loses its data and control connections
                      after about BYTES, keeping what came before
  --drop-first CMD    the first command CMD (RETR, DELE, ...) is never
                      answered: the control connection goes (repeatable)
  --drop-list PATH    the first LIST or MLSD of the folder PATH ("/t")
                      stops half-way through its first block: the data and
                      control connections go at once, no reply comes
  --drop-list-times N --drop-list drops the first N listings; -1 every one
  --cut-list          --drop-list keeps the control connection and answers
                      426, as a server whose data connection broke does
  --refuse-after-drop once a connection was dropped, every new connection
                      is closed before the greeting
  --stall CMD         the first command CMD is never answered and its
                      connection stays open (repeatable)
  --stall-data CMD    the data connection of every CMD (LIST, MLSD, RETR,
                      STOR) opens and then moves nothing more, staying open
  --stall-after BYTES --stall-data moves this much first (default 0)
  --stall-skip N      --stall-data leaves the first N CMD alone
  --stall-at FILE     a file the test writes while the server runs: "CMD"
                      or "CMD N" arms a stall of the N-th (default the
                      first) command CMD from then on, as --stall does; the
                      server removes the file as it arms the stall

Every stall writes "stalled CMD" to the --log file as it begins, and
"stall ended CMD" once the client closed the stalled data connection.
"""

import argparse
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import (DTPHandler, FTPHandler, RetryError,
                                ThrottledDTPHandler, TLS_FTPHandler)
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--no-mlst", action="store_true")
    parser.add_argument("--local-times", action="store_true")
    parser.add_argument("--masquerade")
    parser.add_argument("--log")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--feat", action="append")
    parser.add_argument("--answer", action="append", default=[])
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--cut", type=int, default=0)
    parser.add_argument("--cut-store", type=int, default=0)
    parser.add_argument("--no-replace", action="store_true")
    parser.add_argument("--refuse-rename", type=int, default=0)
    parser.add_argument("--cut-times", type=int, default=1)
    parser.add_argument("--ignore-rest", action="store_true")
    parser.add_argument("--half-size", action="store_true")
    parser.add_argument("--drop-store", type=int, default=0)
    parser.add_argument("--drop-first", action="append", default=[])
    parser.add_argument("--drop-list")
    parser.add_argument("--drop-list-times", type=int, default=1)
    parser.add_argument("--cut-list", action="store_true")
    parser.add_argument("--refuse-after-drop", action="store_true")
    parser.add_argument("--stall", action="append", default=[])
    parser.add_argument("--stall-data")
    parser.add_argument("--stall-after", type=int, default=0)
    parser.add_argument("--stall-skip", type=int, default=0)
    parser.add_argument("--stall-at")
    args = parser.parse_args()

    if args.silent:
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(5)
        print(listener.getsockname()[1], flush=True)
        held = []
        while True:
            held.append(listener.accept()[0])

    authorizer = DummyAuthorizer()
    for user in args.user:
        name, password = user.split(":", 1)
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.root)

    answers = dict(a.split(":", 1) for a in args.answer)
    drops = set(c.upper() for c in args.drop_first)
    stalls = set(c.upper() for c in args.stall)
    # The handler whose next data connection stalls, and how much it moves.
    stall_data = {"cmd": (args.stall_data or "").upper(), "armed": None,
                  "left": args.stall_after, "skip": args.stall_skip}

    # The stall --stall-at armed: its command and how many of it are left.
    stall_at = {"cmd": None, "left": 0}

    def arm_stall_at():
        if not args.stall_at:
            return
        try:
            with open(args.stall_at) as f:
                words = f.read().split()
            os.remove(args.stall_at)
        except OSError:
            return
        if words:
            stall_at["cmd"] = words[0].upper()
            stall_at["left"] = int(words[1]) if len(words) > 1 else 1

    def note_stall(cmd, what="stalled"):
        if log:
            log.write("%s %s\n" % (what, cmd))
    base = TLS_FTPHandler if args.tls else FTPHandler
    log = open(args.log, "a", buffering=1) if args.log else None

    # What --drop-list and --refuse-after-drop share between the handlers.
    listing = {"left": args.drop_list_times, "armed": None, "dropped": False}

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write(line + "\n")
            if cmd in answers:
                self.respond(answers[cmd])
                return
            if cmd in stalls:
                stalls.remove(cmd)
                note_stall(cmd)
                return
            arm_stall_at()
            if cmd == stall_at["cmd"]:
                stall_at["left"] -= 1
                if stall_at["left"] == 0:
                    stall_at["cmd"] = None
                    note_stall(cmd)
                    return
            if cmd == stall_data["cmd"]:
                if stall_data["skip"] > 0:
                    stall_data["skip"] -= 1
                else:
                    stall_data["armed"] = self
                    stall_data["left"] = args.stall_after
            if cmd in drops:
                drops.remove(cmd)
                listing["dropped"] = True
                # As when the line or the server dies: no reply comes.
                try:
                    self.socket.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            return super().pre_process_command(line, cmd, arg)

        def _arm_listing(self, path):
            if (args.drop_list is None or listing["left"] == 0 or
                    self.fs.realpath(path) != self.fs.realpath(self.fs.ftp2fs(args.drop_list))):
                return
            if listing["left"] > 0:
                listing["left"] -= 1
            listing["armed"] = self

        def ftp_LIST(self, path):
            self._arm_listing(path)
            return super().ftp_LIST(path)

        def ftp_MLSD(self, path):
            self._arm_listing(path)
            return super().ftp_MLSD(path)

        def ftp_FEAT(self, line):
            if args.feat is None:
                return super().ftp_FEAT(line)
            lines = "".join(" %s\r\n" % f for f in args.feat if f)
            self.push("211-Features supported:\r\n" + lines + "211 End FEAT.\r\n")

        def ftp_RNTO(self, path):
            if args.no_replace and self.fs.lexists(path):
                self._rnfr = None
                self.respond("553 Destination exists.")
                return
            if refusals["left"] != 0:
                refusals["left"] -= 1
                self._rnfr = None
                self.respond("450 Rename refused: file busy.")
                return
            return super().ftp_RNTO(path)

        def ftp_REST(self, line):
            super().ftp_REST(line)
            if args.ignore_rest:
                self._restart_position = 0

        def ftp_SIZE(self, path):
            if not args.half_size or not self.fs.isfile(self.fs.realpath(path)):
                return super().ftp_SIZE(path)
            self.respond("213 %s" % (self.fs.getsize(path) // 2))

        def handle(self):
            if args.refuse_after_drop and listing["dropped"]:
                try:
                    self.socket.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.close()
                return
            if args.tls and args.implicit:
                self.secure_connection(self.ssl_context)
            return super().handle()

    refusals = {"left": args.refuse_rename}
    cut = {"left": args.cut, "store": args.cut_store, "drop": args.drop_store,
           "times": args.cut_times - 1}

    class CuttingDTP(DTPHandler):
        """Sends the first RETR's first bytes only, or takes the first
        STOR's, then fails."""

        def use_sendfile(self):
            return False

        def recv(self, buffer_size):
            data = super().recv(buffer_size)
            if cut["drop"] > 0:
                cut["drop"] -= len(data)
                if cut["drop"] <= 0:
                    cut["drop"] = -1
                    listing["dropped"] = True
                    # Both connections go at once, as when the line or
                    # the server dies: no reply comes.
                    for channel in (self.cmd_channel, self):
                        try:
                            channel.socket.shutdown(socket.SHUT_RDWR)
                        except OSError:
                            pass
                return data
            if cut["store"] <= 0:
                return data
            cut["store"] -= len(data)
            if cut["store"] <= 0:
                cut["store"] = -1
                raise OSError("line broken")
            return data

        def send(self, data):
            if listing["armed"] is self.cmd_channel and not self.receive:
                # Half of the listing's first block, then the line breaks.
                listing["armed"] = None
                sent = super().send(data[:max(1, len(data) // 2)])
                if args.cut_list:
                    raise OSError("line broken")
                listing["dropped"] = True
                for channel in (self.cmd_channel, self):
                    try:
                        channel.socket.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                return sent
            if self.receive or cut["left"] <= 0:
                return super().send(data)
            sent = super().send(data[:cut["left"]])
            cut["left"] -= sent
            if cut["left"] <= 0:
                if cut["times"] > 0:
                    cut["times"] -= 1
                    cut["left"] = args.cut
                else:
                    cut["left"] = -1
                raise OSError("line broken")
            return sent

    class StallingDTP(DTPHandler):
        """The armed data connection moves --stall-after bytes, then
        nothing: it stops asking to write or to read, and stays open."""

        stalled = False

        def use_sendfile(self):
            return False

        def close(self):
            if self.stalled and not self._closed:
                note_stall(args.stall_data.upper(), "stall ended")
            return super().close()

        def _room(self, wanted):
            if self.stalled:
                return 0
            if stall_data["armed"] is not self.cmd_channel:
                return wanted
            if stall_data["left"] <= 0:
                stall_data["armed"] = None
                self.stalled = True
                note_stall(args.stall_data.upper())
                # Reading on, a sending connection still hears the client
                # close it; a receiving one stops taking anything.
                self.modify_ioloop_events(0 if self.receive else self.ioloop.READ)
                return 0
            room = min(wanted, stall_data["left"])
            stall_data["left"] -= room
            return room

        def send(self, data):
            room = self._room(len(data))
            return super().send(data[:room]) if room else 0

        def recv(self, buffer_size):
            if not self.receive:
                return super().recv(buffer_size)
            room = self._room(buffer_size)
            if not room:
                raise RetryError
            return super().recv(room)

    if args.throttle:
        ThrottledDTPHandler.read_limit = args.throttle
        ThrottledDTPHandler.write_limit = args.throttle
        Handler.dtp_handler = ThrottledDTPHandler
    elif args.cut or args.cut_store or args.drop_store or args.drop_list:
        Handler.dtp_handler = CuttingDTP
    elif args.stall_data:
        Handler.dtp_handler = StallingDTP
    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1
    Handler.use_gmt_times = not args.local_times
    Handler.passive_ports = None
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    if args.no_mlst:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items()
                              if k not in ("MLST", "MLSD")}
    if args.tls:
        Handler.certfile, Handler.keyfile = args.tls
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
