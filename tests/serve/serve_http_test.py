"""The built quillfog-serve over real loopback connections: what HTTP clients and robots get,
what it logs, and that it stays up and bounded under clients that hold, trickle or flood.

    serve_http_test.py PROGRAM [unittest arguments: a class or test to run]
"""

import os
import re
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import serve_support
from serve_support import COMBINED, Responses, Server, closed_by_server, read_response, readable, request_bytes, \
    send_request, wait_for


def sources(count, per_address, first=(10, 1)):
    """count loopback source addresses, per_address connections each: 127.X.Y.1 from 127.10.1.1 on."""
    addresses = []
    x, y = first
    for i in range(count):
        addresses += [f"127.{x}.{y}.{1 + i % 250}"] * per_address
        if i % 250 == 249:
            y += 1
    return addresses


def read_head(client):
    """Reads a response's header from client: its Content-Length, and the bytes of body read with it."""
    data = b""
    while b"\r\n\r\n" not in data:
        got = client.recv(65536)
        if not got:
            raise AssertionError("closed before the header's end: " + repr(data[:200]))
        data += got
    head, body = data.split(b"\r\n\r\n", 1)
    length = re.search(rb"(?im)^content-length: *(\d+)", head)
    return int(length.group(1)), body


def logged_bytes(lines):
    """The bytes field of each combined line, by its request's target."""
    matches = [COMBINED.match(line) for line in lines]
    return {m.group(3).split()[1]: int(m.group(5)) for m in matches}


class Protocol(unittest.TestCase):
    """Methods, statuses and the connection's life, as HTTP/1.1 and 1.0 clients expect them."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server("--prefix", "/maze/", "--addresses", "20")
        cls.addClassCleanup(cls.server.__exit__)

    def test_pages_robots_and_statuses(self):
        status, headers, page, _ = self.server.request("/maze/a/b")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(int(headers["content-length"]), len(page))
        self.assertTrue(headers["etag"].startswith('"') and headers["etag"].endswith('"'))
        self.assertNotIn("server", headers, "a robot is not told what serves it")
        self.assertEqual(self.server.request("/maze/a/b")[2], page, "the same path, the same bytes")

        status, head_headers, body, _ = self.server.request("/maze/a/b", method="HEAD")
        self.assertEqual((status, body), (200, b""))
        for field in ("content-type", "content-length", "etag", "last-modified"):
            self.assertEqual(head_headers[field], headers[field], field)

        for if_none_match in (headers["etag"], "W/" + headers["etag"], '"other", ' + headers["etag"], "*"):
            status, not_modified, body, _ = self.server.request("/maze/a/b", headers={"If-None-Match": if_none_match})
            self.assertEqual((status, body), (304, b""), if_none_match)
            self.assertEqual(not_modified["etag"], headers["etag"])
            self.assertEqual(not_modified["last-modified"], headers["last-modified"])
        self.assertEqual(self.server.request("/maze/a/b", headers={"If-None-Match": '"other"'})[0], 200)
        # If-Modified-Since counts only without If-None-Match, and only for the date the page gave.
        last_modified = headers["last-modified"]
        for conditions, expected in [
            ({"If-Modified-Since": last_modified}, 304),
            ({"If-Modified-Since": "Thu, 01 Jan 1970 00:00:00 GMT"}, 200),
            ({"If-Modified-Since": "yesterday"}, 200),
            ({"If-Modified-Since": last_modified, "If-None-Match": '"other"'}, 200),
            ({"If-Modified-Since": "yesterday", "If-None-Match": headers["etag"]}, 304),
        ]:
            self.assertEqual(self.server.request("/maze/a/b", headers=conditions)[0], expected, conditions)
        self.assertNotIn("cache-control", headers, "a page without tags is the same for every visitor")

        status, headers, body, _ = self.server.request("/maze/robots.txt")
        self.assertEqual((status, headers["content-type"]), (200, "text/plain; charset=utf-8"))
        self.assertIn(b"Disallow: /maze/", body)

        for target in ("/", "/elsewhere", "/maz", "/mazeX/"):
            self.assertEqual(self.server.request(target)[0], 404, target)
        for method in ("POST", "PUT", "DELETE", "OPTIONS", "PATCH", "BREW"):
            status, headers, _, _ = self.server.request("/maze/", method=method,
                                                        headers={"Content-Length": "0"})
            self.assertEqual((status, headers.get("allow")), (405, "GET, HEAD"), method)

    def test_requests_too_large_get_their_status_and_a_close(self):
        cases = [
            ("a request line past 8 KB", "/maze/" + "a" * 9000, {}, 414),
            ("a request line past the whole header's limit", "/maze/" + "a" * 40000, {}, 414),
            ("fields past 16 KB", "/maze/", {f"X-Field-{i}": "v" * 100 for i in range(200)}, 431),
            ("one field past 16 KB", "/maze/", {"Cookie": "c" * 20000}, 431),
            ("a body past its limit", "/maze/", {"Content-Length": "100000"}, 413),
            ("a malformed length", "/maze/", {"Content-Length": "ten"}, 400),
        ]
        for what, target, headers, expected in cases:
            with self.subTest(what):
                with self.server.connect() as client:
                    send_request(client, target, headers=headers)
                    status, response_headers, _, _ = read_response(client)
                    self.assertEqual(status, expected)
                    self.assertEqual(response_headers.get("connection"), "close")
                    self.assertTrue(closed_by_server(client))
        self.assertEqual(self.server.request("/maze/")[0], 200, "still serving")

    def test_a_request_without_its_one_host_gets_400_and_a_close(self):
        cases = [
            (b"GET /maze/ HTTP/1.1\r\n\r\n", 400),
            (b"GET /maze/ HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400),
            (b"GET /maze/ HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", 400),
            (b"HEAD /maze/ HTTP/1.1\r\n\r\n", 400),
            (b"GET /maze/ HTTP/1.0\r\n\r\n", 200),
            (b"GET /maze/ HTTP/1.1\r\nHost: a\r\n\r\n", 200),
        ]
        for request, expected in cases:
            with self.subTest(request), self.server.connect() as client:
                client.sendall(request)
                status, headers, _, _ = read_response(client, request.split()[0].decode())
                self.assertEqual(status, expected)
                if expected == 400:
                    self.assertTrue(closed_by_server(client))

    def test_keep_alive_pipelining_and_http_1_0(self):
        client = self.server.connect()
        responses = Responses(client)
        pages = []
        for target in ("/maze/one", "/maze/two"):
            send_request(client, target)
            status, _, page, version = responses.next()
            self.assertEqual((status, version), (200, 11))
            pages.append(page)
        # Requests sent at once, of every kind, answered in their order on the same connection.
        pipelined = [("/maze/one", "GET"), ("/nowhere", "GET"), ("/maze/two", "HEAD"), ("/maze/", "POST"),
                     ("/maze/two", "GET")]
        client.sendall(b"".join(request_bytes(target, method) for target, method in pipelined))
        answers = [responses.next(method)[::2] for _, method in pipelined]
        self.assertEqual(answers, [(200, pages[0]), (404, b"Not found\n"), (200, b""),
                                   (405, b"Method not allowed\n"), (200, pages[1])])
        client.close()

        status, _, page, version = self.server.request("/maze/one", version="HTTP/1.0")
        self.assertEqual((status, version, page), (200, 10, pages[0]))
        client = self.server.connect()
        send_request(client, "/maze/one", version="HTTP/1.0")
        read_response(client)
        self.assertTrue(closed_by_server(client), "HTTP/1.0 closes unless asked otherwise")
        client.close()
        client = self.server.connect()
        responses = Responses(client)
        for _ in range(2):
            send_request(client, "/maze/one", headers={"Connection": "keep-alive"}, version="HTTP/1.0")
            self.assertEqual(responses.next()[0], 200)
        client.close()

    def test_a_page_larger_than_the_socket_takes_reaches_a_slow_reader_whole(self):
        # Megabytes, more than a socket takes at once however the kernel sizes it: the rest
        # waits for the client while the same thread makes other pages in the same buffers.
        with Server("--threads", "1", "--addresses", "100000") as server:
            page = server.request("/large")[2]
            self.assertGreater(len(page), 4_500_000)
            slow = socket.socket()
            slow.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            slow.settimeout(30)
            slow.connect((server.address, server.port))
            send_request(slow, "/large")
            others = [server.request(f"/other/{n}") for n in range(3)]
            self.assertEqual([status for status, *_ in others], [200] * 3)
            self.assertNotIn(page, [body for _, _, body, _ in others])
            status, _, body, _ = read_response(slow)
            self.assertEqual(status, 200)
            self.assertEqual(body, page)
            slow.close()

    def test_odd_paths_give_a_page_or_a_clean_status(self):
        cases = [
            (b"/maze/%00", {200, 400, 404}),
            (b"/maze/../../etc/passwd", {200, 400, 404}),
            (b"/maze/a/%2e%2e/%2E%2E/etc/passwd", {200, 400, 404}),
            (b"/maze/%ff%fe%c3%28", {200, 400, 404}),
            (b"/maze/\xff\xfe\xc3\x28", {200, 400, 404}),
            (b"/maze/" + b"w" * 8000, {200, 404, 414}),
            (b"/maze/page?q=1&x=<script>alert(1)</script>", {200}),
            (b"/maze/?%00=%zz", {200, 400, 404}),
            (b"/maze/a%2fb%5c..%5c", {200, 400, 404}),
            (b"/maze//double//slashes", {200, 404}),
            (b"http://maze.test/maze/absolute", {200, 400, 404}),
            (b"*", {400, 404}),
            (b"maze/relative", {400, 404}),
        ]
        for target, allowed in cases:
            with self.subTest(target=target[:60]):
                status, _, body, _ = self.server.request(target)
                self.assertIn(status, allowed)
                self.assertNotIn(b"<script>", body, "nothing of the request echoed unescaped")
                self.assertNotIn(b"root:", body)
        self.assertEqual(self.server.request("/maze/")[0], 200, "still serving")


class Logging(unittest.TestCase):
    def test_one_combined_line_per_request_with_its_bytes_escaped(self):
        with Server("--domain", "example.org", "--addresses", "10") as server:
            agent = b'robot "quoted" \\ back\xc3\xa9'
            before = time.gmtime()
            server.request("/page", headers={"User-Agent": agent, "Referer": "http://a.test/"})
            server.request("/page", method="HEAD")
            server.request("/robots.txt")
            server.request("/", method="DELETE")
            client = server.connect()
            send_request(client, "/" + "a" * 9000)
            read_response(client)
            client.close()
            lines = server.log_lines(5)
            self.assertEqual(len(server.log().splitlines()), 5, "nothing else is logged")
            for line in lines:
                self.assertIsNotNone(COMBINED.match(line), line)
            # A line is written once its reply is sent: the next request may be logged first.
            starts = ["GET /page ", "HEAD /page ", "GET /robots.txt ", "DELETE / ", "GET /aaa"]
            by_request = {}
            for match in map(COMBINED.match, lines):
                by_request[next(i for i, start in enumerate(starts) if match.group(3).startswith(start))] = match
            fields = [by_request[i] for i in range(len(starts))]
            self.assertEqual(fields[0].group(1), "127.0.0.1")
            self.assertEqual(fields[0].group(3), "GET /page HTTP/1.1")
            self.assertEqual(fields[0].group(4), "200")
            self.assertGreater(int(fields[0].group(5)), 0)
            self.assertEqual(fields[0].group(6), "http://a.test/")
            self.assertEqual(fields[0].group(7), r"robot \x22quoted\x22 \x5C back\xC3\xA9")
            self.assertIsNotNone(fields[0].group(8), "a page with tags names its page id")
            self.assertEqual(fields[1].group(3, 4, 5, 7), ("HEAD /page HTTP/1.1", "200", "0", "-"))
            self.assertIsNone(fields[2].group(8), "robots.txt carries no tags")
            self.assertEqual(fields[3].group(3, 4), ("DELETE / HTTP/1.1", "405"))
            self.assertEqual(fields[4].group(4), "414")
            hours = {time.strftime("%d/%b/%Y:%H", moment) for moment in (before, time.gmtime())}
            self.assertIn(fields[0].group(2)[:14], hours)


    def test_many_threads_and_connections_log_every_request_whole_through_the_stop(self):
        # Lines are buffered by each thread: many at once, long ones, and a stop right after the
        # replies must still leave one whole line for each request, none lost, none mixed.
        with Server("--threads", "4", "--addresses", "5") as server:
            clients = [server.connect() for _ in range(8)]
            targets = []
            for number, client in enumerate(clients):
                batch = [f"/c{number}/r{i}" for i in range(60)]
                agent = "agent-" + "x" * (50 * number)
                client.sendall(b"".join(request_bytes(t, headers={"User-Agent": agent}) for t in batch))
                targets += batch
            for client in clients:
                responses = Responses(client)
                for _ in range(60):
                    self.assertEqual(responses.next()[0], 200)
            self.assertEqual(server.stop()[0], 0)
            lines = server.log().split("\n")
            self.assertEqual(lines.pop(), "", "the log ends with a whole line")
            matches = [COMBINED.match(line) for line in lines]
            self.assertTrue(all(matches), [line for line, m in zip(lines, matches) if not m][:3])
            self.assertEqual(sorted(m.group(3) for m in matches), sorted(f"GET {t} HTTP/1.1" for t in targets))
            for client in clients:
                client.close()

    def test_the_bytes_logged_are_those_of_the_body_the_socket_took(self):
        # A page of some 4.8 MB: more than the sockets of a client that stops reading take.
        with Server("--addresses", "100000") as server:
            _, headers, body, _ = server.request("/whole")
            self.assertEqual(int(headers["content-length"]), len(body))

            stalled = socket.socket()
            stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
            stalled.settimeout(10)
            stalled.connect((server.address, server.port))
            send_request(stalled, "/stalled")
            size, got = read_head(stalled)
            while len(got) < 100_000:
                piece = stalled.recv(65536)
                self.assertTrue(piece, "the page is cut short")
                got += piece
            # Closed with bytes unread: a reset, which fails the server's pending write.
            stalled.close()

            logged = logged_bytes(server.log_lines(2))
            self.assertEqual(logged["/whole"], len(body), "a page sent whole is logged whole")
            self.assertGreaterEqual(logged["/stalled"], len(got))
            self.assertLess(logged["/stalled"], size, "a page cut off is logged with what was sent")

class Proxies(unittest.TestCase):
    def test_forwarded_addresses_believed_only_from_trusted_peers(self):
        with Server("--trust-proxy", "127.0.0.2", "--trust-proxy", "10.0.0.0/8") as server:
            cases = [
                # source, fields, the client logged
                ("127.0.0.2", {"X-Forwarded-For": "203.0.113.9"}, "203.0.113.9"),
                ("127.0.0.2", {"X-Forwarded-For": "1.1.1.1, 203.0.113.9"}, "203.0.113.9"),
                ("127.0.0.2", {"X-Forwarded-For": "203.0.113.9, 10.1.2.3"}, "203.0.113.9"),
                ("127.0.0.2", {"X-Forwarded-For": "198.51.100.1, unknown, 10.1.2.3"}, "10.1.2.3"),
                ("127.0.0.2", {"X-Forwarded-For": "[2001:db8::7]:4711"}, "2001:db8::7"),
                ("127.0.0.2", {"Forwarded": 'for=192.0.2.60;proto=http, for="[2001:db8:cafe::17]:4711"'},
                 "2001:db8:cafe::17"),
                ("127.0.0.2", {"Forwarded": "for=unknown"}, "127.0.0.2"),
                ("127.0.0.2", {}, "127.0.0.2"),
                ("127.0.0.3", {"X-Forwarded-For": "203.0.113.9"}, "127.0.0.3"),
                ("127.0.0.3", {"Forwarded": "for=203.0.113.9"}, "127.0.0.3"),
            ]
            for i, (source, fields, _) in enumerate(cases):
                self.assertEqual(server.request(f"/p{i}", headers=fields, source=source)[0], 200)
            # A line is written once its reply is sent: the next request may be logged first.
            logged = {COMBINED.match(line).group(3): line.split(" ", 1)[0]
                      for line in server.log_lines(len(cases))}
            for i, (source, fields, expected) in enumerate(cases):
                self.assertEqual(logged[f"GET /p{i} HTTP/1.1"], expected, (source, fields))


class Limits(unittest.TestCase):
    def assertRefused(self, client):
        with client:
            status, headers, _, _ = read_response(client)
        self.assertEqual(status, 503)
        self.assertTrue(headers.get("retry-after", "").isdigit())

    def test_connections_per_client_and_in_all(self):
        with Server("--max-per-client", "3", "--max-connections", "9", "--trust-proxy", "127.0.0.9") as server:
            held = [server.connect("127.0.0.5") for _ in range(3)]
            # Connections are taken in their order: an answer on a later one says the earlier ones
            # hold their places. It stays open, holding its own.
            probe = server.connect("127.0.0.6")
            send_request(probe)
            self.assertEqual(read_response(probe)[0], 200)
            held.append(probe)
            self.assertRefused(server.connect("127.0.0.5"))
            # A trusted proxy carries many visitors: its connections count in all only.
            held += [server.connect("127.0.0.9") for _ in range(4)]
            client = server.connect("127.0.0.9")
            send_request(client)
            self.assertEqual(read_response(client)[0], 200)
            held.append(client)
            self.assertRefused(server.connect("127.0.0.7"))
            for client in held:
                client.close()
            # Places are given back as the server sees the connections close.
            wait_for(lambda: server.request(source="127.0.0.5")[0] == 200, what="a place again")
            self.assertEqual(server.process.poll(), None)

    def test_a_held_open_slowloris_leaves_room_for_others(self):
        with Server() as server:
            partial = b"GET /slow HTTP/1.1\r\nHost: maze.test\r\nX-A: "
            held = []
            for source in sources(100, 10):
                client = server.connect(source)
                client.sendall(partial)
                held.append(client)
            started = time.monotonic()
            status, _, page, _ = server.request("/fast")
            self.assertEqual(status, 200)
            self.assertLess(time.monotonic() - started, 5, "answered while 1,000 requests hang")
            open_ones = readable(held)
            self.assertEqual(open_ones, [], "the held requests are still open, unanswered")
            for client in held:
                client.close()

    def test_a_trickled_request_is_closed_10_s_after_its_first_byte(self):
        with Server() as server:
            idle = server.connect()
            idle_since = time.monotonic()
            trickling = server.connect()
            request = request_bytes("/trickle")
            started = time.monotonic()
            closed_at = None
            for byte in request:
                try:
                    trickling.send(bytes([byte]))
                except (BrokenPipeError, ConnectionResetError):
                    break
                if readable([trickling], 0.5):
                    self.assertTrue(closed_by_server(trickling))
                    break
            closed_at = time.monotonic()
            self.assertGreaterEqual(closed_at - started, 10)
            self.assertLess(closed_at - started, 20)
            self.assertTrue(closed_by_server(idle), "an idle connection times out too")
            self.assertGreaterEqual(time.monotonic() - idle_since, 10)
            trickling.close()
            idle.close()

    def test_out_of_descriptors_it_waits_without_spinning_and_serves_afterwards(self):
        with Server(fd_limit=64) as server:
            clients = []
            for source in sources(20, 10, first=(20, 1)):
                client = server.connect(source)
                client.sendall(request_bytes("/many"))
                clients.append(client)
            # Some are answered, the rest wait in the backlog while the server has no descriptor.
            answered = wait_for(lambda: len(readable(clients, 0.1)), what="answers")
            self.assertLess(answered, 200)
            cpu = server.cpu_seconds()
            time.sleep(2)
            self.assertLess(server.cpu_seconds() - cpu, 0.5, "no core spun on accept")
            for client in clients:
                client.close()
            wait_for(lambda: server.request("/after")[0] == 200, seconds=30, what="a page afterwards")
            self.assertEqual(server.process.poll(), None)


class Drip(unittest.TestCase):
    def test_a_dripped_page_takes_its_time(self):
        with Server("--drip", "500", "--addresses", "20") as server:
            started = time.monotonic()
            status, _, body, _ = server.request("/dripped")
            elapsed = time.monotonic() - started
            self.assertEqual(status, 200)
            # 500 bytes a second, the header first: the body alone needs this many pauses.
            self.assertGreaterEqual(len(body), 1000)
            self.assertGreaterEqual(elapsed, len(body) // 500)

    def test_a_dripped_page_cut_off_logs_the_bytes_sent_until_the_cut(self):
        rate = 200
        with Server("--drip", str(rate), "--addresses", "100") as server:
            cut_after = {"/cut/0": 0, "/cut/1": 1, "/cut/3": 3}
            clients = {}
            for target in cut_after:
                clients[target] = server.connect()
                send_request(clients[target], target)
            sizes, received = {}, {}
            for target, client in clients.items():
                sizes[target], body = read_head(client)
                received[target] = len(body)
            started = time.monotonic()
            reading = dict(clients)
            while reading:
                for target in [t for t in reading if time.monotonic() - started >= cut_after[t] + 0.5]:
                    reading.pop(target).close()
                for client in readable(list(reading.values()), 0.05):
                    target = next(t for t, c in reading.items() if c is client)
                    received[target] += len(client.recv(65536))

            logged = logged_bytes(server.log_lines(3))
            for target, seconds in cut_after.items():
                with self.subTest(cut_after=seconds):
                    # Pieces of rate bytes a second; the server learns of the close at the next
                    # piece or the one after, whose bytes the socket may still have taken.
                    self.assertLessEqual(received[target], (seconds + 1) * rate)
                    self.assertGreaterEqual(logged[target], received[target])
                    self.assertLessEqual(logged[target], received[target] + 2 * rate)
                    self.assertLess(logged[target], sizes[target])

    def test_sigterm_with_1000_dripped_connections_ends_within_2_s(self):
        with Server("--drip", "10") as server:
            clients = []
            for source in sources(100, 10, first=(30, 1)):
                client = server.connect(source)
                client.sendall(request_bytes("/held"))
                clients.append(client)
            waiting = set(clients)
            sizes = {}

            def all_dripping():
                for client in readable(waiting, 0.2):
                    sizes.setdefault(client.getsockname()[0], set()).add(read_head(client)[0])
                    waiting.discard(client)
                return not waiting

            wait_for(all_dripping, seconds=60, what="every connection's header")
            code, took = server.stop()
            self.assertEqual(code, 0)
            self.assertLess(took, 2.0)
            for client in clients:
                self.assertTrue(closed_by_server(client))
                client.close()
            # Every request held is logged, with the bytes it had been sent.
            lines = server.log().splitlines()
            self.assertEqual(len(lines), len(clients))
            for match in map(COMBINED.match, lines):
                self.assertEqual(match.group(3, 4), ("GET /held HTTP/1.1", "200"))
                self.assertLess(int(match.group(5)), min(sizes[match.group(1)]))


class Decode(unittest.TestCase):
    def run_program(self, *arguments, env=None, cwd=None):
        result = subprocess.run([serve_support.PROGRAM, *arguments], capture_output=True, text=True,
                                env=env, cwd=cwd, timeout=30)
        return result.returncode, result.stdout, result.stderr

    def test_tags_decode_to_their_visit_and_others_do_not(self):
        with Server("--domain", "example.org", "--tagged", "3", "--addresses", "10") as server:
            before = time.gmtime()
            status, headers, page, _ = server.request("/tagged", source="127.0.0.42")
            self.assertEqual(status, 200)
            self.assertEqual(headers.get("cache-control"), "private", "no shared cache gives one visitor's tags to another")
            tagged = sorted(set(re.findall(r"[a-z]+@example\.org", page.decode())))
            self.assertGreaterEqual(len(tagged), 1)
            page_id = server.log_lines(1)[0].rsplit(" page=", 1)[1]
            key = ["--key-file", os.path.join(server.folder.name, "key")]
            # The hour of the visit, which may have just turned.
            code, out, _ = self.run_program(*key, "--decode", tagged[0])
            hour = out.split()[2]
            self.assertIn(hour, {time.strftime("%Y-%m-%dT%HZ", moment) for moment in (before, time.gmtime())})

            # The addresses are the option's value and the arguments that follow it, or stand before it.
            for arguments in (["--decode", *tagged], [*tagged[1:], "--decode", tagged[0]]):
                code, out, err = self.run_program(*key, *arguments)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(sorted(out.splitlines()), [f"{a} 127.0.0.42 {hour} {page_id}" for a in tagged])

            changed = tagged[0][0].translate(str.maketrans("ab", "ba")) + tagged[0][1:]
            if changed == tagged[0]:
                changed = ("b" if tagged[0][0] != "b" else "c") + tagged[0][1:]
            cases = [
                ([tagged[0]], 0, [f"{tagged[0]} 127.0.0.42 {hour} {page_id}"]),
                ([changed], 1, [f"{changed} not ours"]),
                (["someone@example.org", tagged[0]], 1,
                 ["someone@example.org not ours", f"{tagged[0]} 127.0.0.42 {hour} {page_id}"]),
                (["not an address at all"], 1, ["not an address at all not ours"]),
            ]
            for addresses, expected_code, expected_lines in cases:
                code, out, _ = self.run_program(*key, "--decode", *addresses)
                self.assertEqual((code, out.splitlines()), (expected_code, expected_lines), addresses)

    def test_decoding_needs_the_key_and_an_address(self):
        with tempfile.TemporaryDirectory() as folder:
            code, out, err = self.run_program("--key-file", os.path.join(folder, "missing"), "--decode", "a@b.c")
            self.assertEqual((code, out), (1, ""))
            self.assertRegex(err, r"^quillfog-serve: .*missing.*\n$")
            self.assertEqual(os.listdir(folder), [], "no key is made to decode with")
            code, _, err = self.run_program("--decode")
            self.assertEqual(code, 2)
            self.assertTrue(err.startswith("quillfog-serve: option '--decode' needs a value\n"
                                           "Usage: quillfog-serve "), err)


class Options(unittest.TestCase):
    run_program = Decode.run_program

    def test_bad_values_get_one_line_and_their_exit_code(self):
        in_use = socket.socket()
        in_use.bind(("127.0.0.1", 0))
        in_use.listen()
        busy = f"127.0.0.1:{in_use.getsockname()[1]}"
        cases = [
            (["--listen", "localhost:80"], 1, "'localhost:80' is not an address to listen on"),
            (["--listen", "127.0.0.1"], 1, "'127.0.0.1' is not an address to listen on"),
            (["--listen", "127.0.0.1:65536"], 1, "'127.0.0.1:65536' is not an address to listen on"),
            (["--listen", "::1:80"], 1, "'::1:80' is not an address to listen on"),
            (["--listen", "[127.0.0.1]:80"], 1, "'[127.0.0.1]:80' is not an address to listen on"),
            (["--listen", busy], 1, f"cannot listen on {busy}: Address already in use"),
            (["--threads", "0"], 1, "'0' is out of range for --threads (1 to 1024)"),
            (["--threads", "many"], 1, "'many' is not a valid integer value"),
            (["--drip", "-1"], 1, "'-1' is out of range for --drip"),
            (["--max-connections", "0"], 1, "'0' is out of range for --max-connections"),
            (["--max-per-client", ""], 1, "'' is not a valid integer value"),
            (["--addresses", "x"], 1, "'x' is not a valid integer value"),
            (["--prefix", "maze"], 1, "the prefix 'maze' must begin with '/'"),
            (["--trust-proxy", "proxy.example"], 1, "'proxy.example' is not an IP address or network"),
            (["--trust-proxy", "10.0.0.0/33"], 1, "'10.0.0.0/33' is not an IP address or network"),
            (["--bogus"], 2, "unknown option '--bogus'"),
            (["--listen"], 2, "option '--listen' needs a value"),
            (["--help=yes"], 2, "option '--help' takes no value"),
            (["page.htm"], 2, "unexpected argument 'page.htm'"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for arguments, expected_code, message in cases:
                with self.subTest(arguments=arguments):
                    code, out, err = self.run_program("--key-file", os.path.join(folder, "key"), *arguments)
                    self.assertEqual((code, out), (expected_code, ""))
                    first, _, rest = err.partition("\n")
                    self.assertTrue(first.startswith("quillfog-serve: " + message), first)
                    if expected_code == 1:
                        self.assertEqual(rest, "")
                    else:
                        self.assertTrue(rest.startswith("Usage: quillfog-serve [--listen ADDRESS:PORT]"), rest)
        in_use.close()

    def test_help_and_version(self):
        for arguments in (["--help"], ["--he"], ["--threads", "x", "--help"]):
            code, out, err = self.run_program(*arguments)
            self.assertEqual((code, err), (0, ""), arguments)
            self.assertTrue(out.startswith("Usage: quillfog-serve [--listen ADDRESS:PORT] [--prefix PATH]"))
            self.assertIn(" [--decode ADDRESS...]\n       quillfog-serve --help | --version\n", out)
        code, out, err = self.run_program("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, r"^quillfog-serve \d+\.\d+\.\d+\n$")

    def test_listens_where_told_and_keeps_its_key_where_systemd_says(self):
        ports = []
        for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            probe = socket.socket(family)
            try:
                probe.bind((address, 0))
            except OSError:
                continue  # no IPv6 on this machine's loopback
            ports.append((family, address, probe.getsockname()[1]))
            probe.close()
        with tempfile.TemporaryDirectory() as folder:
            state = os.path.join(folder, "state")
            os.mkdir(state)
            listen = []
            for family, address, port in ports:
                listen += ["--listen", f"[{address}]:{port}" if family == socket.AF_INET6 else f"{address}:{port}"]
            process = subprocess.Popen([serve_support.PROGRAM, *listen], cwd=folder, stderr=subprocess.DEVNULL,
                                       env={**os.environ, "STATE_DIRECTORY": state})
            try:
                for family, address, port in ports:
                    def answered():
                        try:
                            with socket.create_connection((address, port), timeout=5) as client:
                                send_request(client, "/")
                                return read_response(client)[0] == 200
                        except ConnectionRefusedError:
                            return False
                    wait_for(answered, what=f"a page from {address}")
            finally:
                process.terminate()
                self.assertEqual(process.wait(timeout=10), 0)
            key = os.path.join(state, "key")
            self.assertTrue(os.path.exists(key))
            self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
            self.assertEqual(sorted(os.listdir(folder)), ["state"], "no key in the current folder")

    def test_a_passed_socket_it_cannot_accept_on_is_refused_in_one_line(self):
        unix = socket.socket(socket.AF_UNIX)
        unix.bind("\0quillfog-serve-test-" + str(os.getpid()))
        unix.listen()
        bound = socket.socket()
        bound.bind(("127.0.0.1", 0))  # never listened on: readable at once, with nothing to accept
        cases = [(unix, "is not a TCP socket"), (bound, "is not listening")]
        with tempfile.TemporaryDirectory() as folder:
            for passed, reason in cases:
                with self.subTest(reason=reason):
                    fd = passed.fileno()
                    result = subprocess.run(
                        ["sh", "-c", f'LISTEN_PID=$$ LISTEN_FDS=1 exec "$0" "$@" 3<&{fd}', serve_support.PROGRAM,
                         "--key-file", os.path.join(folder, "key")],
                        pass_fds=(fd,), capture_output=True, text=True, timeout=30)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (1, "", f"quillfog-serve: the socket systemd passed as descriptor 3 {reason}\n"))
        unix.close()
        bound.close()

    def test_closed_standard_descriptors_are_held_by_dev_null(self):
        # The log is written to descriptor 2: closed at the start, it must not be what the server
        # opens next.
        with tempfile.TemporaryDirectory() as folder:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            port = listener.getsockname()[1]
            fd = listener.fileno()
            moved = "" if fd == 3 else f" 3<&{fd} {fd}<&-"
            process = subprocess.Popen(
                ["sh", "-c", f'LISTEN_PID=$$ LISTEN_FDS=1 exec "$0" "$@"{moved} 1>&- 2>&-',
                 serve_support.PROGRAM, "--key-file", os.path.join(folder, "key")],
                stdin=subprocess.DEVNULL, pass_fds=(fd,), cwd=folder)
            listener.close()
            try:
                # The test's socket listens already: the connection waits there until the server takes it.
                with socket.create_connection(("127.0.0.1", port), timeout=30) as client:
                    send_request(client, "/a/")
                    status, _, page, _ = read_response(client)
                self.assertEqual(status, 200)
                self.assertIn(b"@", page)
                for standard in (1, 2):
                    self.assertEqual(os.readlink(f"/proc/{process.pid}/fd/{standard}"), "/dev/null", standard)
            finally:
                process.terminate()
                self.assertEqual(process.wait(timeout=10), 0)


if __name__ == "__main__":
    serve_support.PROGRAM = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
