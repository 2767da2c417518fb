#!/usr/bin/env bash
# The installer under Wine, as a player would use it: a silent install, the
# installed program started from its start-menu folder's working directory
# until it prints its banner and takes F10, then a silent uninstall.
# Run by scripts/windows/test inside its Wine session (WINEPREFIX, DISPLAY).
#   tests/windows/test_installer.sh SETUP.exe
set -euo pipefail
setup=$1
: "${WINEPREFIX:?run inside a Wine session}"
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Brimlook"
data="$drive/ProgramData/Brimlook"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Brimlook"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
wait_for() {  # seconds, command...
  local seconds=$1; shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

echo "[installer] silent install"
wine "$setup" /S
for f in brimlook.exe brimlook-scan.exe brimlook-scan-read.exe brimlook-scan-fetch.exe README.txt \
  tesseract/eng.traineddata uninstall.exe; do
  check "installed $f" test -s "$installed/$f"
done
check "start-menu entry" test -f "$menu/Brimlook.lnk"
check "uninstaller in the start menu" test -f "$menu/Uninstall Brimlook.lnk"
check "data folder" test -d "$data"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brimlook'
check "uninstall entry" bash -c "wine reg query '$uninstall_key' /v DisplayVersion 2>/dev/null | grep -q 1.0.5"

echo "[installer] the installed program"
# Every HTTP request goes to a closed loopback port: nothing leaves the machine.
(cd "$data" && https_proxy=http://127.0.0.1:9 http_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
  no_proxy= wine "C:\\Program Files\\Brimlook\\brimlook.exe" > "$work/out.txt" 2> "$work/err.txt"; \
  echo $? > "$work/status") &
if wait_for 90 grep -q '\[INFO\] Hotkeys active' "$work/out.txt"; then
  check "banner" grep -qx 'Brimlook v1.0' "$work/out.txt"
  check "version line" grep -qx 'Version: 1.0.5' "$work/out.txt"
  check "English data found beside the program" grep -q '^\[INFO\] Tesseract found: C:\\Program Files\\Brimlook\\tesseract' "$work/out.txt"
  sleep 0.5
  xdotool key F10
  check "F10 ends it" wait_for 20 test -s "$work/status"
  check "exit status 0" grep -qx 0 "$work/status"
else
  echo "  FAILED: no \"[INFO] Hotkeys active\" within 90 s"; failures=$((failures + 1))
  wineserver -k || true
fi
wait || true
sed 's/^/    | /' "$work/out.txt" | head -40

echo "[installer] silent uninstall"
wine "$installed/uninstall.exe" /S
# The uninstaller runs from a copy of itself, which ends a moment later.
check "program folder removed" wait_for 30 test ! -e "$installed"
check "start-menu folder removed" test ! -e "$menu"
check "data folder removed" test ! -e "$data"
check "uninstall entry removed" bash -c "! wine reg query '$uninstall_key' >/dev/null 2>&1"

if ((failures)); then echo "[installer] $failures check(s) failed"; exit 1; fi
echo "[installer] all checks passed"
