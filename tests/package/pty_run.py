#!/usr/bin/env python3
"""Runs a program in an 80x25 pseudo-terminal: waits until its output shows a text, then types
keys, and exits with the program's own exit status (128 + n when signal n ended it).

usage: pty_run.py [--size COLSxROWS] [--timeout SECONDS] WAIT_TEXT KEYS PROGRAM [ARG...]

WAIT_TEXT is looked for in the output as UTF-8. KEYS takes Python escapes ("\\x1b" for Esc).
The program's output is written to standard error when the run does not go as planned.
Exit status 124: the text did not show or the program did not end in time; 125: the program
ended before the text showed.
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="80x25")
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("wait_text")
    parser.add_argument("keys")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    columns, rows = (int(n) for n in args.size.split("x"))
    wait_text = args.wait_text.encode("utf-8")
    keys = args.keys.encode("latin-1").decode("unicode_escape").encode("latin-1")

    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        try:
            os.execvp(args.program[0], args.program)
        finally:
            os._exit(127)

    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    output = bytearray()
    deadline = time.monotonic() + args.timeout
    sent = False
    status = None
    while status is None:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:  # EIO: the program closed the terminal
                data = b""
            if data:
                output += data
                if not sent and wait_text in output:
                    os.write(fd, keys)
                    sent = True
                continue
            # End of output: the program is ending or has ended.
            _, raw = os.waitpid(pid, 0)
            status = raw
            break
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = raw

    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.stderr.write("pty_run: %s\n" % ("the program did not end in time" if sent else
                                             "the output never showed %r" % args.wait_text))
        sys.stderr.write("output: %r\n" % bytes(output))
        return 124
    code = os.waitstatus_to_exitcode(status)
    code = code if code >= 0 else 128 - code
    if not sent:
        sys.stderr.write("pty_run: the program ended (status %d) before its output showed %r\n"
                         % (code, args.wait_text))
        sys.stderr.write("output: %r\n" % bytes(output))
        return 125
    return code


if __name__ == "__main__":
    sys.exit(main())
