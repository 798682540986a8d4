"""Starting the built quillfog-serve on loopback and talking HTTP to it, for its tests."""

import http.client
import os
import re
import resource
import select
import signal
import socket
import subprocess
import tempfile
import time

PROGRAM = None  # set by the test's main from its command line

# Room for the many client sockets the load tests hold.
_soft, _hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (_hard, _hard))


def wait_for(predicate, seconds=10.0, what="the condition"):
    """Polls predicate until it holds; fails after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Server:
    """The program serving on a loopback socket the test listens on and hands over as systemd would,
    so that no other program can take its port between the two. A context manager: the process is
    ended on every path out."""

    def __init__(self, *arguments, fd_limit=None, address="127.0.0.1"):
        self.folder = tempfile.TemporaryDirectory()
        self.log_path = os.path.join(self.folder.name, "stderr")
        listener = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
        listener.bind((address, 0))
        listener.listen(4096)
        self.address = address
        self.port = listener.getsockname()[1]
        limit = f"ulimit -n {fd_limit}; " if fd_limit else ""
        fd = listener.fileno()
        moved = "" if fd == 3 else f" 3<&{fd} {fd}<&-"
        script = f'{limit}LISTEN_PID=$$ LISTEN_FDS=1 exec "$0" "$@"{moved}'
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                ["sh", "-c", script, PROGRAM, "--key-file", os.path.join(self.folder.name, "key"),
                 *arguments],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log, pass_fds=(fd,),
                cwd=self.folder.name)
        listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.folder.cleanup()

    def connect(self, source="127.0.0.1", timeout=10.0):
        client = socket.socket(socket.AF_INET6 if ":" in self.address else socket.AF_INET)
        client.settimeout(timeout)
        client.bind((source, 0))
        client.connect((self.address, self.port))
        return client

    def request(self, target="/", method="GET", headers=None, source="127.0.0.1", version="HTTP/1.1"):
        """One request on a connection of its own: the response, its body read."""
        client = self.connect(source)
        try:
            send_request(client, target, method, headers, version)
            return read_response(client, method)
        finally:
            client.close()

    def log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("latin-1")

    def log_lines(self, count):
        """The first count lines of the log, once they are written."""
        return wait_for(lambda: self.log().splitlines() if len(self.log().splitlines()) >= count else None,
                        what=f"{count} log lines")[:count]

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self, seconds=2.0):
        """SIGTERM, then the exit code and how long it took; fails past seconds."""
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=seconds + 5)
        return code, time.monotonic() - started


def send_request(client, target="/", method="GET", headers=None, version="HTTP/1.1"):
    client.sendall(request_bytes(target, method, headers, version))


def request_bytes(target="/", method="GET", headers=None, version="HTTP/1.1"):
    if isinstance(target, str):
        target = target.encode("latin-1")
    lines = [method.encode() + b" " + target + b" " + version.encode()]
    fields = {"Host": "maze.test"}
    fields.update(headers or {})
    for name, value in fields.items():
        lines.append(name.encode() + b": " + (value if isinstance(value, bytes) else value.encode("latin-1")))
    return b"\r\n".join(lines) + b"\r\n\r\n"


class _Unclosed:
    """A connection's read side shared by the responses read from it in turn."""

    def __init__(self, file):
        self._file = file

    def __getattr__(self, name):
        return getattr(self._file, name)

    def close(self):
        pass


class Responses:
    """The responses on a connection, pipelined ones in turn."""

    def __init__(self, client):
        self._file = _Unclosed(client.makefile("rb"))

    def makefile(self, *arguments, **keywords):
        return self._file

    def next(self, method="GET"):
        """status, headers (names in lower case), body, and the version as 10 or 11."""
        response = http.client.HTTPResponse(self, method=method)
        response.begin()
        body = response.read()
        return response.status, {k.lower(): v for k, v in response.getheaders()}, body, response.version


def read_response(client, method="GET"):
    return Responses(client).next(method)


def readable(sockets, seconds=0.0):
    """Those of sockets with something to read (or closed), within seconds; poll, as select cannot
    watch descriptors past 1024."""
    poller = select.poll()
    by_fd = {}
    for client in sockets:
        poller.register(client, select.POLLIN)
        by_fd[client.fileno()] = client
    return [by_fd[fd] for fd, _ in poller.poll(seconds * 1000)]


def closed_by_server(client):
    """True once the server has closed the connection (after whatever it sent)."""
    try:
        while client.recv(65536):
            pass
        return True
    except ConnectionResetError:
        return True


COMBINED = re.compile(r'^(\S+) - - \[(\d\d/\w{3}/\d{4}:\d\d:\d\d:\d\d \+0000)\] "((?:[^"\\]|\\x[0-9A-F]{2})*)" '
                      r'(\d{3}) (\d+) "((?:[^"\\]|\\x[0-9A-F]{2})*)" "((?:[^"\\]|\\x[0-9A-F]{2})*)"( page=\S+)?$')
