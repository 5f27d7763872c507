#!/usr/bin/env bash
# Sets up and starts the program on the embedded engine with a demo database folder.
# The first run makes demo/ with the setup program and keeps the demo login in
# demo/giris.txt (readable by you only); later runs reuse both.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DEMO_DIR="${DEMO_DIR:-$ROOT/demo}"
BIN="$BUILD_DIR/bin"

"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh"

if [[ ! -e "$DEMO_DIR/FIRMA.FDB" ]]; then
    umask 077
    password="$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9' | head -c 12)"
    # The password goes through standard input (printf is a shell builtin): never on a command
    # line, where every user of the computer could read it.
    printf '%s\n' "$password" |
        "$BIN/velmor-lumora-setup" "$DEMO_DIR" --admin-user admin --admin-password-file - \
            --program-dir "$BIN" >/dev/null
    printf 'Firma Kodu: DEMO\nKullanıcı Adı: admin\nŞifre: %s\n' "$password" >"$DEMO_DIR/giris.txt"
    chmod 600 "$DEMO_DIR/giris.txt"
fi

# The program reads its database folder from Ayarlar/Db_Ayar.ini beside the executable;
# the file may come to hold a server's password, so it is readable by its owner only.
if [[ ! -e "$BIN/Ayarlar/Db_Ayar.ini" ]]; then
    mkdir -p "$BIN/Ayarlar"
    (
        umask 077
        printf '[DB_YOL]\r\nVeri Tabani Yol=%s\r\n' "$DEMO_DIR" >"$BIN/Ayarlar/Db_Ayar.ini"
    )
fi

echo "Demo girişi ($DEMO_DIR/giris.txt):"
sed 's/^/  /' "$DEMO_DIR/giris.txt"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Ekran bulunamadı (DISPLAY yok): program sanal bir X ekranında (xvfb-run) açılıyor." >&2
    exec xvfb-run -a -s "-screen 0 1366x768x24" "$BIN/velmor-lumora"
fi
exec "$BIN/velmor-lumora"
