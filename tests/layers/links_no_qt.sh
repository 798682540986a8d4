#!/usr/bin/env bash
# Fails if any of the programs given needs a Qt library: the core's tests and benchmarks, like the
# core itself, and the maze server, which a web server installs without Qt, are to build and run
# where no windowing code is installed.
set -euo pipefail

found=0
for program in "$@"; do
  if qt=$(ldd "$program" | grep -o 'libQt6[A-Za-z]*\.so[.0-9]*' | sort -u | tr '\n' ' ') && [ -n "$qt" ]; then
    echo "FAIL: $(basename "$program") needs $qt" >&2
    found=1
  fi
done
exit "$found"
