#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The run script as a user meets it on a machine without a display.

Each test starts scripts/run-zorvane.sh on a pseudo-terminal of its own (the terminal is
its controlling terminal, so a written Ctrl-C interrupts it as at a shell), with its own
XDG_DATA_HOME, its own free ports and no DISPLAY, and talks to the server it starts with
zorvane-cli. The programs come from the environment: ZORVANE_RUN_SCRIPT, ZORVANE_SERVER,
ZORVANE_CLI (set by ctest).
"""

import fcntl
import os
import select
import socket
import subprocess
import tempfile
import termios
import threading
import time
import unittest

SCRIPT = os.environ.get("ZORVANE_RUN_SCRIPT", "")
SERVER = os.environ.get("ZORVANE_SERVER", "")
CLI = os.environ.get("ZORVANE_CLI", "")

# Waits for events, never timing assertions: generous for a busy shared machine.
WAIT = 180.0

NAME = "tester"
GOOD_PASSWORD = "river-stone-42"
SHORT_PASSWORD = "abc123"


def free_ports(count):
    """Ports that nothing listens on right now (held together so that they differ)."""
    sockets = [socket.socket() for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def port_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5):
            return True
    except OSError:
        return False


class Terminal:
    """The run script on a pseudo-terminal; `stdin_terminal=False` gives it /dev/null."""

    def __init__(self, env, stdin_terminal=True):
        master, slave = os.openpty()

        def take_terminal():
            # Standard output is the terminal in both modes; make it the controlling one.
            fcntl.ioctl(1, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [SCRIPT],
            stdin=slave if stdin_terminal else subprocess.DEVNULL,
            stdout=slave,
            stderr=slave,
            env=env,
            start_new_session=True,
            preexec_fn=take_terminal,
        )
        os.close(slave)
        self.master = master
        self.output = b""
        self.mark = 0
        self.closed = False

    def text(self):
        return self.output.decode("utf-8", "replace")

    def _read(self, timeout):
        """Reads what is there within `timeout`; False once the terminal is closed."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: every process of the run has closed the terminal
            data = b""
        if not data:
            self.closed = True
            return False
        self.output += data
        return True

    def expect(self, text):
        """Waits until `text` appears after the previous match; returns what came before."""
        wanted = text.encode()
        deadline = time.monotonic() + WAIT
        while True:
            found = self.output.find(wanted, self.mark)
            if found >= 0:
                before = self.output[self.mark : found].decode("utf-8", "replace")
                self.mark = found + len(wanted)
                return before
            if time.monotonic() > deadline or not self._read(0.5):
                raise AssertionError(f"no {text!r} in the run's output:\n{self.text()}")

    def wait_echo_off(self):
        """Waits until the terminal no longer echoes what is typed (a password prompt)."""
        deadline = time.monotonic() + WAIT
        while termios.tcgetattr(self.master)[3] & termios.ECHO:
            if time.monotonic() > deadline:
                raise AssertionError(f"the terminal still echoes:\n{self.text()}")
            self._read(0.05)

    def type_line(self, text):
        os.write(self.master, text.encode() + b"\r")

    def interrupt(self):
        os.write(self.master, b"\x03")

    def finish(self):
        """Reads the output to its end and returns the exit status."""
        deadline = time.monotonic() + WAIT
        while self._read(0.5):
            if time.monotonic() > deadline:
                raise AssertionError(f"the run does not end:\n{self.text()}")
        return self.process.wait(timeout=WAIT)

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            self.process.wait(timeout=WAIT)
        os.close(self.master)


class RunScriptCase(unittest.TestCase):
    def setUp(self):
        for name, path in (("ZORVANE_RUN_SCRIPT", SCRIPT), ("ZORVANE_SERVER", SERVER),
                           ("ZORVANE_CLI", CLI)):
            self.assertTrue(os.access(path, os.X_OK), f"{name}={path!r} is not a program")
        self.folder = tempfile.TemporaryDirectory(prefix="zorvane-run-")
        self.addCleanup(self.folder.cleanup)
        self.logs = os.path.join(self.folder.name, "logs")
        self.service_port, self.site_port = free_ports(2)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(
            XDG_DATA_HOME=os.path.join(self.folder.name, "data"),
            ZORVANE_LOG_DIR=self.logs,
            ZORVANE_SERVICE_URL=f"http://127.0.0.1:{self.service_port}",
            ZORVANE_SITE_URL=f"http://127.0.0.1:{self.site_port}",
            ZORVANE_SERVER=SERVER,
            ZORVANE_CLI=CLI,
        )

    def start(self, stdin_terminal=True):
        run = Terminal(self.env, stdin_terminal)
        self.addCleanup(run.close)
        return run

    def cli(self, *arguments, password=None):
        return subprocess.run([CLI, *arguments], env=self.env, capture_output=True, text=True,
                              input=password + "\n" if password is not None else None,
                              timeout=WAIT)

    def log_files(self):
        return sorted(os.listdir(self.logs)) if os.path.isdir(self.logs) else []


class FirstRunTest(RunScriptCase):
    def test_first_run_asks_for_an_account_serves_and_stops_on_ctrl_c(self):
        run = self.start()
        run.expect("no account yet")

        # A refused name and a refused password are asked again with the server's reason.
        run.expect("Name: ")
        run.type_line("x")
        run.expect("refused: 用户名须为 2 到 32 个字符。")
        run.expect("Name: ")
        run.type_line(NAME)
        for first, second, reason in (
            (SHORT_PASSWORD, SHORT_PASSWORD, "密码至少需要 8 个字符。"),
            (GOOD_PASSWORD, GOOD_PASSWORD + "x", "the two passwords differ."),
        ):
            run.expect("Password: ")
            run.wait_echo_off()
            run.type_line(first)
            run.expect("Password again: ")
            run.wait_echo_off()
            run.type_line(second)
            run.expect("refused: " + reason)
        run.expect("Password: ")
        run.wait_echo_off()
        run.type_line(GOOD_PASSWORD)
        run.expect("Password again: ")
        run.wait_echo_off()
        run.type_line(GOOD_PASSWORD)
        run.expect(f'account "{NAME}" created')

        run.expect("zorvane-server is running")
        run.expect(f"http://127.0.0.1:{self.service_port}")
        run.expect(f"http://127.0.0.1:{self.site_port}")
        commands = run.expect("Ctrl-C stops it.")
        self.assertEqual(commands.count(CLI), 3, run.text())
        self.assertIn(f"login {NAME}", commands)
        for password in (SHORT_PASSWORD, GOOD_PASSWORD):
            self.assertNotIn(password, run.text(), "a password was echoed")

        # The new account logs in; the demo catalogue answers a search.
        self.assertEqual(self.cli("login", NAME, password=GOOD_PASSWORD).returncode, 0)
        self.assertEqual(self.cli("login", NAME, password=GOOD_PASSWORD + "x").returncode, 4)
        search = self.cli("search", "远方")
        self.assertEqual(search.returncode, 0, search.stderr)
        self.assertIn("ed2k://|file|", search.stdout)

        # A second run while the first is up uses its server and stops nothing; it asks
        # for no account (there is one now) and starts no server, so no second log.
        [log] = self.log_files()
        with open(os.path.join(self.logs, log), "rb") as f:
            first_log = f.read()
        second = self.start()
        second.expect("already answers")
        self.assertEqual(second.finish(), 0, second.text())
        self.assertNotIn("Name: ", second.text())
        self.assertEqual(self.log_files(), [log])
        with open(os.path.join(self.logs, log), "rb") as f:
            self.assertTrue(f.read().startswith(first_log), "the first run's log was rewritten")
        self.assertEqual(self.cli("search", "远方").returncode, 0)

        run.interrupt()
        run.expect("zorvane-server stopped.")
        self.assertEqual(run.finish(), 0, run.text())
        self.assertFalse(port_answers(self.service_port))
        self.assertFalse(port_answers(self.site_port))

    def test_without_a_terminal_explains_how_to_make_an_account(self):
        # "localhost" is a loopback address too; the site's pages then link to it.
        site = f"http://localhost:{self.site_port}"
        self.env["ZORVANE_SITE_URL"] = site
        run = self.start(stdin_terminal=False)
        run.expect(f"http://127.0.0.1:{self.service_port}/register")
        run.expect("adduser NAME")
        run.expect("Ctrl-C stops it.")
        self.assertNotIn("Name: ", run.text())
        self.assertEqual(self.cli("lucky").returncode, 0)
        power = self.cli("power", "花园")
        self.assertEqual(power.returncode, 0, power.stderr)
        self.assertIn(f"\t{site}/file/", power.stdout)
        run.interrupt()
        self.assertEqual(run.finish(), 0, run.text())


class AddressTest(RunScriptCase):
    def test_addresses_that_cannot_be_served_end_the_run(self):
        # Both end the run before anything is set up or started, so the default port
        # named here is never touched.
        cases = (
            # name, service address, site address, expected text
            ("one port for both", "http://127.0.0.1:{service}", "http://localhost:{service}",
             "need two different ports"),
            ("not loopback: the default port instead, here the site's",
             "http://192.0.2.1:{service}", "http://127.0.0.1:18720",
             "ignoring ZORVANE_SERVICE_URL=http://192.0.2.1:"),
        )
        for name, service, site, expected in cases:
            with self.subTest(name):
                self.env["ZORVANE_SERVICE_URL"] = service.format(service=self.service_port)
                self.env["ZORVANE_SITE_URL"] = site.format(service=self.service_port)
                run = self.start(stdin_terminal=False)
                self.assertEqual(run.finish(), 1, run.text())
                self.assertIn(expected, run.text())
                self.assertIn("need two different ports", run.text())
                self.assertFalse(os.path.exists(self.env["XDG_DATA_HOME"]), run.text())


class Holder:
    """Another program on a port: a web server, a listener that never answers, or a socket
    bound without listening (which only a start of the server itself finds)."""

    def __init__(self, port, kind):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", port))
        self.stopping = False
        self.thread = None
        if kind == "bound":
            return
        self.socket.listen(8)
        if kind == "web":
            self.thread = threading.Thread(target=self._serve, daemon=True)
            self.thread.start()

    def _serve(self):
        self.socket.settimeout(0.2)
        while not self.stopping:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                continue
            with connection:
                connection.settimeout(5)
                try:
                    connection.recv(4096)
                    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                                       b"<html><title>Another web server</title></html>")
                except OSError:
                    pass

    def close(self):
        self.stopping = True
        if self.thread:
            self.thread.join()
        self.socket.close()


class BusyPortTest(RunScriptCase):
    def test_a_port_held_by_another_program_ends_the_run(self):
        cases = (
            # name, which port, holder, expected text
            ("web server on the service port", "service", "web", "is held by"),
            ("silent listener on the site port", "site", "silent", "is held by"),
            ("socket bound on the site port", "site", "bound", "did not start"),
        )
        for name, which, kind, expected in cases:
            with self.subTest(name):
                port = self.service_port if which == "service" else self.site_port
                holder = Holder(port, kind)
                self.addCleanup(holder.close)
                run = self.start(stdin_terminal=False)
                status = run.finish()
                holder.close()
                self.assertEqual(status, 1, run.text())
                self.assertIn(f"port {port}" if kind != "bound" else "cannot listen", run.text())
                self.assertIn(expected, run.text())
                self.assertNotIn("Ctrl-C stops it.", run.text())
                # Nothing of this run stays behind on the other port.
                other = self.site_port if which == "service" else self.service_port
                self.assertFalse(port_answers(other), run.text())


if __name__ == "__main__":
    unittest.main()
