#!/usr/bin/env bash
# The whole `brimlook-scan fetch` process from the price files on a loopback
# server, against a plain Python script doing the same download, merge and
# write (bench/fetch_plain.py), with hyperfine.
#   bench/fetch_process.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
files=build/price-files/base
[ -f "$files/_manifest.json" ] || cmake --build build --target price_files
port=$((20000 + RANDOM % 20000))
python3 -m http.server --bind 127.0.0.1 --directory "$files" "$port" > /dev/null 2>&1 &
server=$!
trap 'kill $server' EXIT
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$port/endpoints" > /dev/null && break; sleep 0.1; done
scratch=$(mktemp -d)
hyperfine --warmup 2 --runs "$runs" -N \
  "build/brimlook-scan fetch --files http://127.0.0.1:$port --api '' --db $scratch/scan.json" \
  "python3 bench/fetch_plain.py http://127.0.0.1:$port $scratch/plain.json"
rm -rf "$scratch"
