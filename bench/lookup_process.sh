#!/usr/bin/env bash
# Whole-process time of `brimlook-scan lookup` on the real 4,099-item cache,
# against a plain JSON load of the same file by Python, in the same run.
# Targets: median <= 45 ms, and >= 5x faster than the Python load.
#   bench/lookup_process.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-30}
build=${BUILD_DIR:-build}
command -v hyperfine >/dev/null || { echo "hyperfine is missing (Debian package hyperfine)" >&2; exit 2; }
cmake --build "$build" --target brimlook-scan make_cache >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_cache" tests/data/api-answer.json "$work/price_database.json" >/dev/null
lookup="$build/brimlook-scan lookup 'Graphics card' --db $work/price_database.json"
python="python3 -c 'import json; json.load(open(\"$work/price_database.json\"))'"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times.json" "$lookup" "$python" >/dev/null
python3 - "$work/times.json" "$(stat -c %s "$work/price_database.json")" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
lookup, python = (r["median"] * 1000 for r in results)
print(f"cache file: {int(sys.argv[2]) / 1e6:.1f} MB, 4,099 items")
print(f"brimlook-scan lookup, median: {lookup:.1f} ms   (target <= 45 ms)")
print(f"python3 json.load,   median: {python:.1f} ms")
print(f"ratio: {python / lookup:.1f}x   (target >= 5x)")
sys.exit(0 if lookup <= 45 and python / lookup >= 5 else 1)
PY
