#!/usr/bin/env bash
# The zip's relink kit links brimlook.exe again: against the dependency set's
# own Qt, the result is the shipped program but for the link's time stamp.
#   tests/windows/test_relink.sh PACKAGE_STAGE_DIR QT_PREFIX
set -euo pipefail
stage=$1 qt=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$stage/relink" "$work/kit"
QT_PREFIX="$qt" sh "$work/kit/link.sh" > "$work/link.log" 2>&1 || { cat "$work/link.log"; echo "[relink] FAILED: the kit does not link"; exit 1; }
# PE header time stamp and checksum at most.
differing=$(cmp -l "$stage/brimlook.exe" "$work/kit/brimlook.exe" | wc -l || true)
if [ "$(stat -c %s "$stage/brimlook.exe")" != "$(stat -c %s "$work/kit/brimlook.exe")" ] || [ "$differing" -gt 8 ]; then
  echo "[relink] FAILED: the relinked brimlook.exe differs from the shipped one in $differing bytes"
  exit 1
fi
echo "[relink] ok: the kit links brimlook.exe ($differing bytes differ from the shipped one)"
