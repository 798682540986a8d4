#!/usr/bin/env bash
# The X session the end-to-end scripts run in takes every client, however many come and go at
# once: four clients at a time connect, ask one thing and leave, 150 times each, as the scripts'
# xdotool and xclip calls do. An X server that resets when its last client leaves drops a client
# that connects during the reset, a few times in such a run. Run inside scripts/with-xvfb.
set -euo pipefail

failures=$(
  for _ in 1 2 3 4; do
    (
      failed=0
      for _ in $(seq 150); do
        xdotool getmouselocation >/dev/null 2>&1 || failed=$((failed + 1))
      done
      echo "$failed"
    ) &
  done | awk '{ sum += $1 } END { print sum }'
)
[ "$failures" -eq 0 ] || { echo "FAIL: $failures of 600 connections to $DISPLAY failed" >&2; exit 1; }
