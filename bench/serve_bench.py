#!/usr/bin/env python3
"""The maze server under wrk on loopback, beside Debian's nginx on the same machine in one run:
pages of 100 addresses straight from quillfog-serve, and through nginx with the shipped snippet,
against nginx sending a static file of the same size, the three in turn and each its best of
ROUNDS rounds; the server's CPU time per page, and nginx's per static file beside it, each of its least
disturbed round; the maze's resident
memory idle and with 10,000 drip-fed connections open. One line for each target, naming it; the
exit code is 1 when a target is missed.

Usage: serve_bench.py QUILLFOG_SERVE [SECONDS]   (SECONDS of load per run, 10 unless given)
"""

import os
import re
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SNIPPETS = os.path.join(SOURCE, "packaging", "proxy")

# As many maze threads as nginx workers, and a load generator beside them that leaves room for both,
# out of the cores this process may use (as the maze's own default counts them).
WORKERS = max(1, min(4, len(os.sched_getaffinity(0)) // 2))
WRK_THREADS = WORKERS
WRK_CONNECTIONS = 64
DRIP_CONNECTIONS = 10_000
ROUNDS = 3

# Each request another path, for the maze and for nginx alike, so that nothing the maze made for one
# path could be handed out again.
WRK_SCRIPT = """
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/maze/bench/" .. n .. "/" .. math.random(1000000))
end
"""

missed = []


def report(target, text, holds):
    print(f"serve_bench/{target}: {text}{'' if holds else '  MISSED'}", flush=True)
    if not holds:
        missed.append(target)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(process, port, name):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if process.poll() is not None:
            sys.exit(f"serve_bench: {name} ended as it started (exit code {process.returncode})")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"serve_bench: {name} did not listen on port {port} within 30 s")


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no VmRSS for process {pid}")


def cpu_seconds(pid):
    """The process's user and system CPU time so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields of the line; the split starts at the 3rd.
    tick = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / tick, int(fields[12]) / tick


def process_tree_cpu_seconds(pid):
    """The CPU time of a process and its children so far, user and system together: nginx's
    master and workers."""
    children = open(f"/proc/{pid}/task/{pid}/children").read().split()
    return sum(sum(cpu_seconds(p)) for p in [pid, *map(int, children)])


def open_sockets(pid):
    """The process's sockets: its listeners and the connections it has accepted."""
    folder = f"/proc/{pid}/fd"
    count = 0
    for fd in os.listdir(folder):
        try:
            count += os.readlink(os.path.join(folder, fd)).startswith("socket:")
        except OSError:
            pass  # closed while we looked
    return count


def run_wrk(port, seconds, script):
    """Requests per second and the 99th percentile latency in milliseconds, and the requests made."""
    out = subprocess.run(
        ["wrk", "-t", str(WRK_THREADS), "-c", str(WRK_CONNECTIONS), "-d", f"{seconds}s", "--latency",
         "-s", script, f"http://127.0.0.1:{port}/"],
        check=True, capture_output=True, text=True).stdout
    if re.search(r"Non-2xx or 3xx responses|Socket errors", out):
        sys.exit(f"serve_bench: wrk met errors on port {port}:\n{out}")
    rate = float(re.search(r"Requests/sec:\s*([\d.]+)", out).group(1))
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    value, unit = re.search(r"^\s*99%\s+([\d.]+)(us|ms|s)\s*$", out, re.M).groups()
    p99 = float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]
    return rate, p99, requests


def start_nginx(work, static_port, proxy_port, maze_port):
    upstream = open(os.path.join(SNIPPETS, "nginx-upstream.conf")).read()
    if "127.0.0.1:8025" not in upstream:
        sys.exit("serve_bench: the nginx snippet no longer passes the maze to 127.0.0.1:8025")
    with open(os.path.join(work, "upstream.conf"), "w") as f:
        f.write(upstream.replace("127.0.0.1:8025", f"127.0.0.1:{maze_port}"))
    location = os.path.join(SNIPPETS, "nginx-location.conf")
    user = "user nobody nogroup;" if os.getuid() == 0 else ""
    # As nginx is run on a busy site: sendfile, no access log, connections kept open as wrk keeps them.
    config = f"""
{user}
daemon off;
worker_processes {WORKERS};
pid {work}/nginx.pid;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    default_type text/html;
    client_body_temp_path {work}/body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
    include {work}/upstream.conf;
    server {{
        listen 127.0.0.1:{static_port};
        root {work}/static;
        location /maze/ {{ try_files /page.html =404; }}
    }}
    server {{
        listen 127.0.0.1:{proxy_port};
        include {location};
    }}
}}
"""
    with open(os.path.join(work, "nginx.conf"), "w") as f:
        f.write(config)
    if os.getuid() == 0:
        shutil.chown(work, "nobody", "nogroup")
    nginx = subprocess.Popen(["nginx", "-p", work, "-c", f"{work}/nginx.conf", "-e", f"{work}/nginx.log"])
    wait_for_port(nginx, static_port, "nginx")
    wait_for_port(nginx, proxy_port, "nginx")
    return nginx


def start_maze(program, work, port, *options):
    log = open(os.path.join(work, f"maze-{port}.log"), "wb")
    maze = subprocess.Popen(
        [program, "--listen", f"127.0.0.1:{port}", "--prefix", "/maze/", "--trust-proxy", "127.0.0.1",
         "--key-file", os.path.join(work, "key"), *options],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    wait_for_port(maze, port, "quillfog-serve")
    return maze


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def drip_fed_memory(program, work):
    """The maze's resident memory with DRIP_CONNECTIONS connections open, each having asked for a
    page that comes at one byte a second."""
    port = free_port()
    # The per-request log line of 10,000 requests is not what is measured.
    maze = start_maze(program, work, port, "--drip", "1", "--max-connections", str(DRIP_CONNECTIONS + 100),
                      "--max-per-client", str(DRIP_CONNECTIONS + 100), "--threads", str(WORKERS))
    clients = []
    try:
        listeners = open_sockets(maze.pid)
        request = b"GET /maze/drip/ HTTP/1.1\r\nHost: bench\r\n\r\n"
        for _ in range(DRIP_CONNECTIONS):
            client = socket.create_connection(("127.0.0.1", port))
            client.sendall(request)
            clients.append(client)
        deadline = time.monotonic() + 60
        while open_sockets(maze.pid) < listeners + DRIP_CONNECTIONS:
            if time.monotonic() > deadline:
                sys.exit("serve_bench: the maze did not take the 10,000 drip-fed connections in 60 s")
            time.sleep(0.1)
        # Every connection has had its first bytes: all of them are being dripped, not queued.
        time.sleep(2)
        for client in clients[:: DRIP_CONNECTIONS // 10]:
            client.settimeout(10)
            if not client.recv(1):
                sys.exit("serve_bench: a drip-fed connection was closed")
        return resident_bytes(maze.pid)
    finally:
        for client in clients:
            client.close()
        stop(maze)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    # The drip-fed connections' client sockets.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard < DRIP_CONNECTIONS + 100:
        sys.exit(f"serve_bench: the open file limit, {hard}, is below {DRIP_CONNECTIONS + 100}")
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    work = tempfile.mkdtemp(prefix="serve_bench.")
    os.chmod(work, 0o755)
    processes = []
    try:
        script = os.path.join(work, "paths.lua")
        with open(script, "w") as f:
            f.write(WRK_SCRIPT)
        maze_port, static_port, proxy_port = free_port(), free_port(), free_port()
        maze = start_maze(program, work, maze_port, "--threads", str(WORKERS))
        processes.append(maze)
        idle = resident_bytes(maze.pid)

        # nginx's static file: a page of the maze, the same bytes that it sends.
        page = urllib.request.urlopen(f"http://127.0.0.1:{maze_port}/maze/bench/page").read()
        os.makedirs(os.path.join(work, "static"))
        with open(os.path.join(work, "static", "page.html"), "wb") as f:
            f.write(page)
        os.chmod(os.path.join(work, "static", "page.html"), 0o644)
        processes.append(start_nginx(work, static_port, proxy_port, maze_port))

        for port in (maze_port, static_port, proxy_port):
            run_wrk(port, 2, script)  # warm-up
        # The three in turn, ROUNDS times, each its best round: on a shared machine a load that comes
        # and goes would otherwise decide the ratios as much as the servers do. The CPU time per page,
        # the maze's and nginx's alike, is likewise that of the round least disturbed.
        best = {}
        maze_rounds, nginx_rounds = [], []
        for _ in range(ROUNDS):
            user_before, system_before = cpu_seconds(maze.pid)
            result = run_wrk(maze_port, seconds, script)
            user_after, system_after = cpu_seconds(maze.pid)
            maze_rounds.append(((user_after - user_before) / result[2], (system_after - system_before) / result[2]))
            best["direct"] = max(best.get("direct", result), result)
            nginx_before = process_tree_cpu_seconds(processes[1].pid)
            result = run_wrk(static_port, seconds, script)
            nginx_rounds.append((process_tree_cpu_seconds(processes[1].pid) - nginx_before) / result[2])
            best["static"] = max(best.get("static", result), result)
            result = run_wrk(proxy_port, seconds, script)
            best["proxied"] = max(best.get("proxied", result), result)
        (direct, direct_p99, _), (static, static_p99, _), (proxied, proxied_p99, _) = (
            best["direct"], best["static"], best["proxied"])
        user_per_page, system_per_page = min(maze_rounds, key=sum)
        cpu_per_page = user_per_page + system_per_page
        nginx_per_request = min(nginx_rounds)
        idle_after = resident_bytes(maze.pid)

        setting = (f"{WORKERS} maze threads and nginx workers, wrk -t{WRK_THREADS} -c{WRK_CONNECTIONS} {seconds}s, "
                   f"best of {ROUNDS} rounds")
        report("direct_vs_nginx_static",
               f"{direct:,.0f} pages/s (p99 {direct_p99:.2f} ms) against nginx's static {len(page):,} bytes "
               f"{static:,.0f}/s (p99 {static_p99:.2f} ms): {direct / static:.2f}x, target >= 1x, goal 1.5x "
               f"({setting})", direct >= static)
        report("behind_nginx_vs_nginx_static",
               f"{proxied:,.0f} pages/s (p99 {proxied_p99:.2f} ms): {proxied / static:.2f}x nginx's static, "
               f"target >= 0.5x", proxied >= 0.5 * static)
        report("cpu_per_page", f"{cpu_per_page * 1e6:.1f} us of the server's CPU time ({user_per_page * 1e6:.1f} us "
               f"user, {system_per_page * 1e6:.1f} us system; nginx's static file {nginx_per_request * 1e6:.1f} us; "
               f"rounds {', '.join(f'{sum(r) * 1e6:.1f}' for r in maze_rounds)} us), target <= 20 us",
               cpu_per_page <= 20e-6)
        report("resident_idle", f"{idle / 2**20:.1f} MB at start, {idle_after / 2**20:.1f} MB idle after the "
               f"load, target <= 16 MB", max(idle, idle_after) <= 16 * 2**20)
        for process in processes:
            stop(process)
        processes = []

        dripped = drip_fed_memory(program, work)
        report("resident_10000_drip_fed", f"{dripped / 2**20:.1f} MB with {DRIP_CONNECTIONS:,} drip-fed "
               "connections open, target <= 64 MB", dripped <= 64 * 2**20)
    finally:
        for process in processes:
            stop(process)
        shutil.rmtree(work, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
