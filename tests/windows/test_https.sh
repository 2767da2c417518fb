#!/usr/bin/env bash
# HTTPS on Windows checks the server's certificate chain and name against the
# system store's roots: brimlook-scan.exe fetch from loopback HTTPS servers
# with a certificate nobody signed, one of a trusted root for another name,
# and one of a trusted root for the right name. Only the last may load the
# price list and write the cache. Run by scripts/windows/test inside its Wine
# session, whose prefix is thrown away afterwards.
#   tests/windows/test_https.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:?run inside a Wine session}"
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

quiet() { "$@" > /dev/null 2>&1; }
# A root, and certificates for localhost (signed by nobody, or by the root)
# and for another name (signed by the root).
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Brimlook test root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout root.key -out root.pem
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost" -keyout unsigned.key -out unsigned.pem
for name in right:DNS:localhost wrong:DNS:elsewhere.example; do
  leaf=${name%%:*} alt=${name#*:}
  quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=$leaf" -keyout "$leaf.key" -out "$leaf.csr"
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$alt" > "$leaf.ext"
  quiet openssl x509 -req -in "$leaf.csr" -CA root.pem -CAkey root.key -CAcreateserial -days 2 \
    -extfile "$leaf.ext" -out "$leaf.pem"
done
wine "$build/tests/windows/trust_certificate.exe" root.pem

serve() {  # CERT_NAME: an HTTPS server of the price list on a free port
  [ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -f port
  python3 - "$1" "$here/../data/api-answer.json" > port 2> server.log <<'PY' &
import http.server, ssl, sys
name, answer = sys.argv[1], open(sys.argv[2], "rb").read()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *args):
        pass
httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(name + ".pem", name + ".key")
httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
PY
  server=$!
  for _ in $(seq 50); do [ -s port ] && return 0; sleep 0.1; done
  cat server.log; echo "the HTTPS server did not start" >&2; exit 1
}

failures=0
for case in unsigned:1 wrong:1 right:0; do
  name=${case%%:*} expected=${case#*:}
  serve "$name"
  rm -f price_database.json
  status=0
  no_proxy='*' wine "$build/brimlook-scan.exe" fetch --api "https://localhost:$(cat port)/graphql" \
    --db price_database.json > out.txt 2>&1 || status=$?
  echo "[https] certificate '$name': exit status $status"
  sed 's/^/    | /' out.txt
  if [ "$status" -ne "$expected" ]; then
    echo "  FAILED: exit status $status, not $expected"; failures=$((failures + 1))
  elif [ "$expected" -eq 0 ]; then
    grep -q '^\[SUCCESS\] 4099 items loaded and saved!' out.txt && [ -s price_database.json ] ||
      { echo "  FAILED: the list was not loaded and saved"; failures=$((failures + 1)); }
  else
    [ ! -e price_database.json ] || { echo "  FAILED: a cache file was written"; failures=$((failures + 1)); }
  fi
done
if ((failures)); then echo "[https] $failures case(s) failed"; exit 1; fi
echo "[https] only the trusted certificate for the right name is accepted"
