# shellcheck shell=bash
# What the end-to-end scripts of the maze server share: a scratch folder and the processes they
# start, stopped however the script ends; free loopback ports; the server, started unprivileged;
# nginx, Apache and Caddy in front of it, each with the snippet the package ships; and requests
# made from a loopback address of the script's choosing. Sourced after `set -euo pipefail`.

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
snippets=$source_dir/packaging/proxy
# The tagged addresses' domain and the client's own loopback address, which the tags must name.
tag_domain=traps.example.org
client=127.0.0.7

work=$(mktemp -d)
# Web servers' workers, and the maze when the script runs as root, run as nobody: they must reach
# the scratch folder and what is in it.
chmod 0755 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Ended by a signal (ctest's timeout, Ctrl+C), the script still cleans up on its way out.
trap 'exit 143' TERM INT HUP

# Says what went wrong, with what the servers wrote to their logs: their own account often says why.
fail() {
  local log
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log"), its last lines:" >&2
    tail -n 20 "$log" >&2
  done
  exit 1
}

# A port no one listens on now, from the kernel's own choice.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until the process listens on the port, 30 seconds at most: the sanitizer build and a
# machine busy with other builds are slow to start.
wait_for_port() {
  local pid=$1 port=$2 name=$3
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || fail "$name ended as it started"
    if (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  fail "$name did not listen on port $port within 30 s"
}

as_root() { [ "$(id -u)" -eq 0 ]; }

# What runs a command as nobody when the script is root: the servers are to need no privilege.
unprivileged=()
if as_root; then
  unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

# start_maze PROGRAM [OPTION...]: the maze on a free port, at /maze/ behind a proxy on 127.0.0.1,
# with tags at $tag_domain; sets maze_port. As root the program is copied where nobody may run it,
# since the build folder may be in root's home.
start_maze() {
  local program=$1
  shift
  mkdir -p "$work/maze"
  cp "$program" "$work/maze/quillfog-serve"
  maze_program=$work/maze/quillfog-serve
  maze_key=$work/maze/key
  as_root && chown nobody:nogroup "$work/maze"
  maze_port=$(free_port)
  "${unprivileged[@]}" "$maze_program" --listen "127.0.0.1:$maze_port" --prefix /maze/ --trust-proxy 127.0.0.1 \
    --key-file "$maze_key" --domain "$tag_domain" "$@" 2>"$work/maze.log" &
  maze_pid=$!
  pids+=("$maze_pid")
  wait_for_port "$maze_pid" "$maze_port" quillfog-serve
}

# Stops the maze as systemd does, with SIGTERM: it is to exit with 0, and, in the sanitizer build,
# with nothing found on the way.
stop_maze() {
  local code=0
  kill -TERM "$maze_pid"
  wait "$maze_pid" || code=$?
  [ "$code" -eq 0 ] || fail "quillfog-serve exited with code $code on SIGTERM"
  if grep -q 'Sanitizer' "$work/maze.log"; then fail "quillfog-serve's sanitizers reported a fault"; fi
}

# The shipped snippet, pointed at the maze's port instead of the unit's 8025.
snippet_for_maze() {
  local snippet=$snippets/$1
  grep -q '127\.0\.0\.1:8025' "$snippet" || fail "$1 does not pass the maze to 127.0.0.1:8025, where the unit serves it"
  sed "s/127\\.0\\.0\\.1:8025/127.0.0.1:$maze_port/g" "$snippet"
}

# start_nginx: nginx on a free port with the upstream snippet in its http block and the location
# snippet in its one server; sets proxy_port.
start_nginx() {
  local user=""
  mkdir -p "$work/nginx"
  snippet_for_maze nginx-upstream.conf >"$work/nginx/upstream.conf"
  cp "$snippets/nginx-location.conf" "$work/nginx/maze.conf"
  proxy_port=$(free_port)
  if as_root; then
    user="user nobody nogroup;"
  fi
  cat >"$work/nginx/nginx.conf" <<EOF
$user
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    include $work/nginx/upstream.conf;
    server {
        listen 127.0.0.1:$proxy_port;
        include $work/nginx/maze.conf;
    }
}
EOF
  as_root && chown nobody:nogroup "$work/nginx"
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx.log" &
  pids+=($!)
  wait_for_port "$!" "$proxy_port" nginx
}

# start_apache: Apache with the snippet in its one server; sets proxy_port.
start_apache() {
  local modules=/usr/lib/apache2/modules user=""
  mkdir -p "$work/apache"
  snippet_for_maze apache2.conf >"$work/apache/maze.conf"
  proxy_port=$(free_port)
  if as_root; then
    user=$'User nobody\nGroup nogroup'
  fi
  cat >"$work/apache/apache2.conf" <<EOF
ServerRoot $work/apache
ServerName 127.0.0.1
Listen 127.0.0.1:$proxy_port
PidFile $work/apache/apache2.pid
DefaultRuntimeDir $work/apache
ErrorLog $work/apache.log
$user
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule headers_module $modules/mod_headers.so
LoadModule proxy_module $modules/mod_proxy.so
LoadModule proxy_http_module $modules/mod_proxy_http.so
Include $work/apache/maze.conf
EOF
  apache2 -f "$work/apache/apache2.conf" -DFOREGROUND &
  pids+=($!)
  wait_for_port "$!" "$proxy_port" apache2
}

# start_caddy: Caddy with the snippet in its one site, no admin endpoint and no certificates;
# sets proxy_port.
start_caddy() {
  mkdir -p "$work/caddy"
  snippet_for_maze Caddyfile >"$work/caddy/maze.caddy"
  proxy_port=$(free_port)
  cat >"$work/caddy/Caddyfile" <<EOF
{
	admin off
	auto_https off
	storage file_system $work/caddy/data
}
http://127.0.0.1:$proxy_port {
	bind 127.0.0.1
	import $work/caddy/maze.caddy
}
EOF
  HOME=$work/caddy XDG_DATA_HOME=$work/caddy XDG_CONFIG_HOME=$work/caddy \
    caddy run --config "$work/caddy/Caddyfile" --adapter caddyfile 2>"$work/caddy.log" &
  pids+=($!)
  wait_for_port "$!" "$proxy_port" caddy
}

# fetch FILE PORT PATH [CURL_OPTION...]: GET from our client address; the body to FILE, its
# headers to FILE.headers; prints the status.
fetch() {
  local file=$1 port=$2 path=$3
  shift 3
  curl --silent --show-error --interface "$client" --max-time 30 -o "$file" -D "$file.headers" \
    -w '%{http_code}' "$@" "http://127.0.0.1:$port$path"
}

# The first tagged address in a page, or nothing.
tagged_address() {
  grep -oE "[a-z]+@${tag_domain//./\\.}" "$1" | head -n1 || true
}

# The page with its tagged addresses blanked out: what stays the same when the hour turns.
untagged() {
  sed -E "s/[a-z]+@${tag_domain//./\\.}/TAGGED/g" "$1"
}

# decoded_visitor ADDRESS: the visitor the maze's key reads in a tagged address, and checks that
# the hour it names is this hour or the one before (the page may have been taken just before it
# turned).
decoded_visitor() {
  local line visitor hour
  [ -n "$1" ] || fail "no tagged address to decode"
  line=$("${unprivileged[@]}" "$maze_program" --key-file "$maze_key" --decode "$1") || fail "$1 does not decode: $line"
  # The address, the visitor, the hour, the page id.
  read -r _ visitor hour _ <<<"$line"
  case "$hour" in
    "$(date -u +%Y-%m-%dT%HZ)" | "$(date -u -d '1 hour ago' +%Y-%m-%dT%HZ)") ;;
    *) fail "$1 decodes to the hour $hour, not this one: $line" ;;
  esac
  echo "$visitor"
}
