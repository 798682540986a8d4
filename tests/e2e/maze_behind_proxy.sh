#!/usr/bin/env bash
# The maze behind a real web server with the snippet the package ships for it: pages come through
# as the maze gives them, links and robots.txt resolve, and the tags name the visitor the web
# server saw, never one the visitor claims.
# Arguments: nginx, apache or caddy; the built quillfog-serve.
set -euo pipefail
proxy=$1 program=$2
# shellcheck source=maze-session.sh
. "$(dirname "$0")/maze-session.sh"

start_maze "$program"
"start_$proxy"

# The same paths through the web server and straight from the maze, from the same client, give the
# same page: the web server passes on escapes and the query as they were sent. (Paths the web server
# rewrites or refuses itself, such as %2e%2e or %00, are its own business.)
for path in /maze/ /maze/a/b/ "/maze/caf%C3%A9?q=%2F..%2F&x" /maze/a%20b; do
  status=$(fetch "$work/proxied" "$proxy_port" "$path")
  [ "$status" = 200 ] || fail "$path through $proxy: status $status"
  grep -qi '^content-type: text/html' "$work/proxied.headers" || fail "$path through $proxy is not text/html"
  status=$(fetch "$work/direct" "$maze_port" "$path")
  [ "$status" = 200 ] || fail "$path from the maze itself: status $status"
  cmp -s <(untagged "$work/proxied") <(untagged "$work/direct") ||
    fail "$path through $proxy is not the page the maze gives for it"
done

# A page again is the same page.
fetch "$work/first" "$proxy_port" /maze/x/ >/dev/null
fetch "$work/again" "$proxy_port" /maze/x/ >/dev/null
cmp -s <(untagged "$work/first") <(untagged "$work/again") || fail "/maze/x/ through $proxy changed when fetched again"

# Its links lead to further pages through the web server.
link=$(grep -o 'href="/maze/[^"]*"' "$work/first" | head -n1 | sed 's/^href="//; s/"$//')
[ -n "$link" ] || fail "the page links to nothing under /maze/"
status=$(fetch "$work/linked" "$proxy_port" "$link")
[ "$status" = 200 ] || fail "the link $link through $proxy: status $status"

status=$(fetch "$work/robots" "$proxy_port" /maze/robots.txt)
[ "$status" = 200 ] || fail "/maze/robots.txt through $proxy: status $status"
grep -qx 'Disallow: /maze/' "$work/robots" || fail "/maze/robots.txt does not disallow /maze/"

# The visitor is the client the web server saw, whatever X-Forwarded-For or Forwarded it sends.
for claim in "" "X-Forwarded-For: 203.0.113.9" "Forwarded: for=203.0.113.9" \
  "X-Forwarded-For: 203.0.113.9, 198.51.100.4"; do
  fetch "$work/tagged" "$proxy_port" /maze/who/ ${claim:+-H "$claim"} >/dev/null
  address=$(tagged_address "$work/tagged")
  [ -n "$address" ] || fail "a page through $proxy holds no address at $tag_domain"
  visitor=$(decoded_visitor "$address")
  [ "$visitor" = "$client" ] || fail "through $proxy${claim:+ with $claim}, the tag names $visitor, not $client"
done

# Straight from a peer the maze does not trust, the same claims are ignored.
if [ "$proxy" = nginx ]; then
  fetch "$work/direct" "$maze_port" /maze/who/ -H "X-Forwarded-For: 203.0.113.9" >/dev/null
  visitor=$(decoded_visitor "$(tagged_address "$work/direct")")
  [ "$visitor" = "$client" ] || fail "X-Forwarded-For from an untrusted peer was believed: the tag names $visitor"
fi
stop_maze
echo "PASS: the maze through $proxy: the maze's own pages, links and robots.txt; tags name $client"
