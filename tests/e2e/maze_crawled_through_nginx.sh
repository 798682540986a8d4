#!/usr/bin/env bash
# A harvester's crawl, as the README tells the site's owner to try it: wget three links deep
# through nginx, ignoring robots.txt; the addresses harvested from what it saved include tagged
# ones that decode to the address the crawl came from.
# Argument: the built quillfog-serve.
set -euo pipefail
program=$1
# shellcheck source=maze-session.sh
. "$(dirname "$0")/maze-session.sh"

start_maze "$program"
start_nginx

# The crawl as a harvester makes it, which saves every page it fetches: the maze's links name
# folders, so that no page must be saved as a file where another needs a folder.
crawl=$work/crawl
wget --quiet --recursive --level 3 -e robots=off --bind-address="$client" --directory-prefix="$crawl" \
  "http://127.0.0.1:$proxy_port/maze/" || fail "wget's crawl failed (exit code $?)"

# Every link stayed in the maze, and the maze did not end: three levels of ten links each.
site=$crawl/127.0.0.1:$proxy_port
[ -d "$site/maze" ] || fail "wget saved nothing under /maze/"
outside=$(find "$crawl" -type f ! -path "$site/maze/*" | head -n3)
[ -z "$outside" ] || fail "the crawl left the maze: $outside"
pages=$(find "$site/maze" -type f | wc -l)
[ "$pages" -gt 100 ] || fail "the crawl saved $pages pages; three levels of links make more than 100"

harvest=$work/harvest
find "$site/maze" -type f -exec grep -ohE '[a-z0-9._+-]+@[a-z0-9.-]+\.[a-z]+' {} + | sort -u >"$harvest"
addresses=$(wc -l <"$harvest")
[ "$addresses" -ge $((pages * 50)) ] || fail "$addresses addresses from $pages pages"
tagged=$(grep -c "@${tag_domain//./\\.}\$" "$harvest" || true)
[ "$tagged" -gt 0 ] || fail "none of the $addresses harvested addresses is at $tag_domain"
address=$(grep -m1 "@${tag_domain//./\\.}\$" "$harvest")
visitor=$(decoded_visitor "$address")
[ "$visitor" = "$client" ] || fail "the harvested $address names $visitor, not the crawler's $client"
stop_maze
echo "PASS: wget saved $pages pages through nginx, $addresses addresses, $tagged tagged; $address names $client"
