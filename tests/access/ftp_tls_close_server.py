#!/usr/bin/python3
"""An FTP server over explicit TLS whose protected data connections end
the way a busy server's can reach a client: TLS 1.2 with a full handshake,
so the server's Finished comes last, and its Finished, the whole listing
or file and its TLS close (close_notify) go in one write. Like vsftpd it
then waits for the client's own close (or the connection's end) before
it closes the data connection and answers 226. It serves one client at a
time, from memory, and prints its port as the first line.

  --tls CERT KEY     the certificate chain and its key
  --file NAME=TEXT   a file of the root folder (repeatable)
  --apart            the handshake's last flight, the data and the close
                     each go in a write of their own, one right behind the
                     other (as vsftpd sends them)
"""

import argparse
import socket
import ssl


class Control:
    """The control connection: lines in, replies out, TLS after AUTH."""

    def __init__(self, sock):
        # Replies go out as they are written, as a server's do.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock = sock
        self.pending = b""

    def send(self, text):
        self.sock.sendall(text.encode() + b"\r\n")

    def readline(self):
        while b"\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.rstrip(b"\r").decode()

    def secure(self, context):
        self.sock = context.wrap_socket(self.sock, server_side=True)


def send_whole(sock, context, payload, apart):
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    while True:
        try:
            tls.do_handshake()
            break
        except ssl.SSLWantReadError:
            flight = outgoing.read()
            if flight:
                sock.sendall(flight)
            chunk = sock.recv(65536)
            if not chunk:
                return
            incoming.write(chunk)
    if apart:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.sendall(outgoing.read())
    if payload:
        tls.write(payload)
    if apart:
        sock.sendall(outgoing.read())
    try:
        tls.unwrap()
    except ssl.SSLWantReadError:
        pass
    # The handshake's last flight, the data and the close at once (or the
    # close alone, behind them).
    sock.sendall(outgoing.read())
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            break
        incoming.write(chunk)
        try:
            tls.unwrap()
            break
        except ssl.SSLWantReadError:
            continue
        except ssl.SSLError:
            break
    sock.close()


def listing(files):
    return "".join("-rw-r--r--    1 0        0 %15d Jan 01  2020 %s\r\n" % (len(text), name)
                   for name, text in files.items()).encode()


def serve(sock, control_context, data_context, files, apart):
    io = Control(sock)
    io.send("220 ready")
    passive = None
    while True:
        line = io.readline()
        if line is None:
            return
        command, _, argument = line.partition(" ")
        command = command.upper()
        if command == "AUTH":
            io.send("234 go ahead")
            io.secure(control_context)
        elif command == "USER":
            io.send("331 password")
        elif command == "PASS":
            io.send("230 in")
        elif command in ("PBSZ", "PROT", "TYPE", "OPTS", "MODE", "STRU"):
            io.send("200 ok")
        elif command == "FEAT":
            io.send("211-Features:\r\n PBSZ\r\n PROT\r\n SIZE\r\n211 End")
        elif command == "SYST":
            io.send("215 UNIX Type: L8")
        elif command == "PWD":
            io.send('257 "/"')
        elif command == "CWD":
            io.send("250 ok")
        elif command == "SIZE":
            if argument.lstrip("/") in files:
                io.send("213 %d" % len(files[argument.lstrip("/")]))
            else:
                io.send("550 no such file")
        elif command in ("PASV", "EPSV"):
            if passive:
                passive.close()
            passive = socket.socket()
            passive.bind(("127.0.0.1", 0))
            passive.listen(1)
            port = passive.getsockname()[1]
            if command == "PASV":
                io.send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
            else:
                io.send("229 Entering Extended Passive Mode (|||%d|)" % port)
        elif command in ("LIST", "NLST", "MLSD", "RETR"):
            if command == "RETR":
                if argument.lstrip("/") not in files:
                    io.send("550 no such file")
                    continue
                payload = files[argument.lstrip("/")].encode()
            else:
                payload = listing(files)
            io.send("150 here it comes")
            data, _ = passive.accept()
            passive.close()
            passive = None
            send_whole(data, data_context, payload, apart)
            io.send("226 done")
        elif command == "QUIT":
            io.send("221 bye")
            return
        else:
            io.send("502 not here")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, required=True)
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--apart", action="store_true")
    args = parser.parse_args()
    files = dict(f.split("=", 1) for f in args.file)
    control_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    control_context.load_cert_chain(*args.tls)
    # Its own context, without tickets: no data connection resumes a
    # session, so each one ends with the server's Finished.
    data_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    data_context.load_cert_chain(*args.tls)
    data_context.maximum_version = ssl.TLSVersion.TLSv1_2
    data_context.options |= ssl.OP_NO_TICKET
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    while True:
        sock, _ = listener.accept()
        try:
            serve(sock, control_context, data_context, files, apart=args.apart)
        except (OSError, ssl.SSLError):
            pass
        finally:
            sock.close()


if __name__ == "__main__":
    main()
