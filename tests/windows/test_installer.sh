#!/usr/bin/env bash
# The installer under Wine, as a player would use it: an older version
# installed, the player's settings and price lists written, this version
# installed over it (both kept, the licence texts and the start-menu entry
# that asks for elevation in place), the installed program started from its
# start-menu folder's working directory until it prints its banner and takes
# F10 on the kept PvE price list; then a silent uninstall (keeps the player's
# data), and two uninstalls through the uninstaller's window, answering its
# question No (keeps) and Yes (removes).
# Run by scripts/windows/test inside its Wine session (WINEPREFIX, DISPLAY);
# the package folder beside SETUP.exe holds the installer's files.
#   tests/windows/test_installer.sh SETUP.exe
set -euo pipefail
setup=$1
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
: "${WINEPREFIX:?run inside a Wine session}"
version=$(basename "$setup" .exe)
version=${version#brimlook-setup-}
stage="$(dirname "$setup")/brimlook-$version"
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Brimlook"
data="$drive/ProgramData/Brimlook"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Brimlook"
settings_dir=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')")/Brimlook
settings="$settings_dir/brimlook.ini"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brimlook'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failures=0
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; passed=$((passed + 1)); else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
wait_for() {  # seconds, command...
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
registered_version() { wine reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q "REG_SZ *$1\b"; }
not_registered() { ! wine reg query "$uninstall_key" > /dev/null 2>&1; }
same_player_data() {  # each file as written before
  local f
  while read -r f; do cmp -s "$f" "$work/kept/$(basename "$f")" || return 1; done < "$work/kept.list"
}
no_player_data() {
  [ ! -e "$settings" ] && ! ls "$data"/price_database* > /dev/null 2>&1
}
# The copy of itself the uninstaller runs from has ended.
uninstaller_gone() { ! pgrep -f 'Au_\.exe' > /dev/null; }

# An older version: this one's files under an earlier version number.
IFS=. read -r major minor patch <<< "$version"
older="$major.$minor.$((patch > 0 ? patch - 1 : 0))"
[ "$older" != "$version" ] || older="$major.$((minor > 0 ? minor - 1 : 0)).9"
makensis -V1 -DVERSION="$older" -DCOMPRESSOR=zlib -DSTAGE="$stage" -DOUTFILE="$work/brimlook-setup-$older.exe" \
  "$repo/scripts/windows/brimlook.nsi"

echo "[installer] silent install of $older"
wine "$work/brimlook-setup-$older.exe" /S
check "$older installed" registered_version "$older"

echo "[installer] the player's data: PvE chosen, price lists for both modes"
mkdir -p "$settings_dir" "$work/kept"
# Every request goes to a closed loopback port: nothing leaves the machine.
printf '[General]\r\ngame_mode=pve\r\nfiles_url=http://127.0.0.1:9/\r\napi_url=http://127.0.0.1:9/graphql\r\n' > "$settings"
python3 - "$data" <<'PY'
import json, sys, time
folder = sys.argv[1]
def price_list(name, items, fee):
    records = [{"id": "id%02d" % i, "name": n, "shortName": n.split()[0], "avg24hPrice": 1000 * (i + 1),
                "basePrice": 500, "width": 1, "height": 1, "sellFor": []} for i, n in enumerate(items)]
    with open(f"{folder}/{name}.json", "w") as f:
        json.dump({"items_by_name": {r["name"].lower(): r for r in records},
                   "items_by_id": {r["id"]: r for r in records}, "last_update": time.time()}, f)
    with open(f"{folder}/{name}.validators.json", "w") as f:
        json.dump({"last_update": time.time(), "files": {}}, f)
    with open(f"{folder}/{name}.extras.json", "w") as f:
        json.dump({"sellOfferFeeRate": fee, "sellRequirementFeeRate": fee}, f)
price_list("price_database", ["Graphics card", "Bolts"], 0.03)
price_list("price_database_pve", ["Graphics card", "Bolts", "Salewa first aid kit"], 0.05)
PY
echo "not Brimlook's" > "$data/notes.txt"
for f in "$settings" "$data"/price_database*; do
  cp "$f" "$work/kept/"
  echo "$f" >> "$work/kept.list"
done

echo "[installer] silent install of $version over $older"
wine "$setup" /S
check "$version registered" registered_version "$version"
for f in brimlook.exe brimlook-scan.exe brimlook-scan-read.exe brimlook-scan-fetch.exe README.txt uninstall.exe; do
  check "installed $f" test -s "$installed/$f"
done
for traineddata in $("$repo/scripts/game-languages" tesseract); do
  check "Tesseract's $traineddata data installed" test -s "$installed/tesseract/$traineddata.traineddata"
done
for f in "$repo"/licenses/*.txt; do
  check "licence text $(basename "$f")" test -s "$installed/licenses/$(basename "$f")"
done
check "settings and price lists kept" same_player_data
check "start-menu entry" test -f "$menu/Brimlook.lnk"
check "the start-menu entry runs it as administrator" \
  python3 -c 'import sys; sys.exit(0 if open(sys.argv[1], "rb").read()[0x15] & 0x20 else 1)' "$menu/Brimlook.lnk"
check "the program itself asks for no elevation" \
  bash -c "grep -qa 'level=\"asInvoker\"' '$installed/brimlook.exe' && ! grep -qa requireAdministrator '$installed/brimlook.exe'"
check "uninstaller in the start menu" test -f "$menu/Uninstall Brimlook.lnk"

echo "[installer] the installed program on the kept data"
(cd "$data" && https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
  no_proxy= wine "C:\\Program Files\\Brimlook\\brimlook.exe" > "$work/out.txt" 2> "$work/err.txt"; \
  echo $? > "$work/status") &
if wait_for 90 grep -q '\[INFO\] Hotkeys active' "$work/out.txt"; then
  check "banner" grep -qx 'Brimlook v1.0' "$work/out.txt"
  check "version line" grep -qx "Version: $version" "$work/out.txt"
  check "the kept PvE list loaded" grep -q '^\[INFO\] 3 items loaded (age: 0 minutes)' "$work/out.txt"
  check "English data found beside the program" grep -q '^\[INFO\] Tesseract found: C:\\Program Files\\Brimlook\\tesseract' "$work/out.txt"
  sleep 0.5
  xdotool key F10
  check "F10 ends it" wait_for 20 test -s "$work/status"
  check "exit status 0" grep -qx 0 "$work/status"
else
  echo "  FAILED: no \"[INFO] Hotkeys active\" within 90 s"; failures=$((failures + 1))
  wineserver -k 2> /dev/null || true
fi
wait || true
sed 's/^/    | /' "$work/out.txt" | head -40

echo "[installer] silent uninstall"
wine "$installed/uninstall.exe" /S
# The uninstaller runs from a copy of itself, which ends a moment later.
check "program folder removed" wait_for 30 test ! -e "$installed"
check "start-menu folder removed" test ! -e "$menu"
check "uninstall entry removed" not_registered
check "settings and price lists kept" same_player_data

# The uninstaller's window: Return takes its first page's default
# ("Uninstall"); the question's default is No, Y answers Yes; Return closes.
uninstall_answering() {  # KEY
  wine "$setup" /S
  wine "$installed/uninstall.exe" &
  wait_for 30 test -e "$installed/brimlook.exe" || return 1
  local tries
  for tries in $(seq 20); do
    xdotool key Return
    wait_for 1 test ! -e "$installed/brimlook.exe" && break
  done
  wait_for 20 test ! -e "$installed" || return 1
  sleep 1
  xdotool key "$1"
  sleep 1
  for tries in $(seq 20); do
    uninstaller_gone && break
    xdotool key Return
    sleep 0.5
  done
  wait || true
  uninstaller_gone
}

echo "[installer] uninstall through its window, answering No"
check "the uninstaller ran" uninstall_answering Return
check "program folder removed" test ! -e "$installed"
check "settings and price lists kept" same_player_data

echo "[installer] uninstall through its window, answering Yes"
check "the uninstaller ran" uninstall_answering y
check "program folder removed" test ! -e "$installed"
check "settings and price lists removed" no_player_data
check "the player's own file in the data folder stays" test -f "$data/notes.txt"

echo "[installer] $((passed + failures)) checks: $passed ok, $failures failed"
((failures == 0))
