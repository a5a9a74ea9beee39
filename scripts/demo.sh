#!/usr/bin/env bash
# The demo board: installs what is missing, builds, sets up a small WWIV
# board in a temporary directory, makes a batch of real uploads and runs
# KRO-SCAN over them with a remote ANSI caller on a pty. Shows what the
# caller saw and the sysop log. Usage: scripts/demo.sh [--keep]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keep=0
if [ "${1:-}" = "--keep" ]; then
    keep=1
fi

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# KRO_DEMO_BUILD=DIR uses an existing build directory and skips the
# installing and building.
prebuilt="${KRO_DEMO_BUILD:-}"

step "Installing what is missing"
if [ -z "$prebuilt" ]; then
    "$root/scripts/install-deps.sh"
fi
if ! command -v python3 >/dev/null 2>&1; then
    # The demo's pty and its LZH upload are made with python3's standard library.
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends python3
fi

step "Building"
if [ -z "$prebuilt" ]; then
    (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default -j"$(nproc)")
    build="$root/build"
else
    build=$(cd "$prebuilt" && pwd)
fi
for program in "$build/kro-scan" "$build/kro-install" "$build/tools/SCAN"; do
    if [ ! -x "$program" ]; then
        echo "demo: $program was not built" >&2
        exit 1
    fi
done

board=$(mktemp -d "${TMPDIR:-/tmp}/kro-demo-XXXXXX")
if [ "$keep" -eq 0 ]; then
    trap 'rm -rf "$board"' EXIT
fi
step "Setting up the board in $board"
mkdir -p "$board/GFILES" "$board/UP" "$board/TOOLS" "$board/MAKE"

# The adapters answer to the DOS tool names; they come first in the search.
for tool in ARJ PKZIP PKUNZIP LHA ZOO SCAN; do
    cp "$build/tools/$tool" "$board/TOOLS/$tool"
done

# KRO-SCAN.EXE with the settings record of a fresh install behind it (the
# default work directory), written by the install step.
cp "$build/kro-scan" "$board/KRO-SCAN.EXE"
"$build/kro-install" "$board/KRO-SCAN.EXE"

# The session file WWIV writes for a remote ANSI caller on COM2.
chain_lines=(
    "7" "ZAPHOD" "Zaphod Beeblebrox" "" "42" "M" "      100.00" "12/21/26" "80" "25"
    "50" "0" "0" "1" "1" "     3600.00" 'C:\GFILES\' 'C:\DATA\' "SYSOP.LOG" "19200"
    "2" "Heart of Gold BBS" "The SysOp" "0" "0" "0" "0" "0" "0" "8N1" "19200" "1"
)
printf '%s\r\n' "${chain_lines[@]}" >"$board/CHAIN.TXT"
printf 'Checked and stamped by the Heart of Gold BBS\r\n.\r\nCall us at 555-4242\r\n' \
    >"$board/GFILES/KRO-SCAN.CMT"
printf 'BBS-AD.TXT\r\nOTHERBBS.NFO\r\n' >"$board/GFILES/KRO-SCAN.ADS"

step "Making the uploads"
make="$board/MAKE"
eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
printf 'A clean little game.\r\n' >"$make/GAME.EXE"
printf 'How to play.\r\n' >"$make/README.TXT"
printf 'Call the Restaurant BBS!\r\n' >"$make/BBS-AD.TXT"
printf 'Greetings from another board.\r\n' >"$make/OTHERBBS.NFO"
printf '%s' "$eicar" >"$make/EICAR.COM"
(
    cd "$make"
    # A clean ZIP with two ad files.
    zip -q ../UP/GAMES.ZIP GAME.EXE README.TXT BBS-AD.TXT OTHERBBS.NFO
    # An ARJ to test, scan, stamp and clear of its ad.
    arj a -y ../UP/UTILS.ARJ GAME.EXE README.TXT BBS-AD.TXT >/dev/null
    # A ZIP holding a ZIP holding the EICAR test file.
    zip -q INNER.ZIP EICAR.COM
    zip -q ../UP/NESTED.ZIP INNER.ZIP README.TXT
    # A damaged ARJ: one byte of a stored member changed.
    printf 'This text is stored as it is, so one changed byte breaks its CRC.\r\n' >STORED.TXT
    arj a -y -m0 ../UP/BROKEN.ARJ STORED.TXT >/dev/null
)
python3 - "$board/UP" <<'PY'
import struct, sys, pathlib
up = pathlib.Path(sys.argv[1])
# The damaged ARJ.
broken = up / "BROKEN.ARJ"
data = broken.read_bytes().replace(b"one changed byte", b"one chanGed byte")
broken.write_bytes(data)
# An LZH with an ad: stored members, level 0 headers.
def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
def member(name, data):
    stamp = (46 << 25) | (12 << 21) | (21 << 16) | (12 << 11)
    body = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), stamp, 0x20, 0, len(name))
    body += name + struct.pack("<H", crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data
lzh = member(b"TETRIS.EXE", b"Falling blocks.\r\n") + member(b"BBS-AD.TXT", b"Call the Restaurant BBS!\r\n")
(up / "BLOCKS.LZH").write_bytes(lzh + b"\0")
# A GIF and an EXE.
(up / "PICTURE.GIF").write_bytes(b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")
(up / "SETUP.EXE").write_bytes(b"MZ" + bytes(62) + b"A harmless program.\r\n")
PY
uploads=(GAMES.ZIP UTILS.ARJ NESTED.ZIP BROKEN.ARJ BLOCKS.LZH PICTURE.GIF SETUP.EXE)
: >"$board/UP/BATCH.LST"
for upload in "${uploads[@]}"; do
    printf 'C:\\UP\\%s\r\n' "$upload" >>"$board/UP/BATCH.LST"
done
ls -l "$board/UP"

step "Running KRO-SCAN -A -@C:\\UP\\BATCH.LST with the caller on a pty"
signatures="$root/tools/signatures/kro-test.hdb"
set +e
python3 - "$board" "$signatures" <<'PY'
import os, pty, select, subprocess, sys, tty
board, signatures = sys.argv[1], sys.argv[2]
master, slave = pty.openpty()
tty.setraw(slave)  # the caller's line passes bytes as they are
env = {
    "PATH": os.path.join(board, "TOOLS") + ":/usr/bin:/bin",
    "HOME": board,
    "KROSCAN_DRIVE_C": board,
    "KROSCAN_COM2": "fd:%d" % slave,
    "KROSCAN_CLAMAV_DB": signatures,
}
with open(os.path.join(board, "console.txt"), "wb") as console:
    child = subprocess.Popen([os.path.join(board, "KRO-SCAN.EXE"), "-A", "-@C:\\UP\\BATCH.LST"],
                             cwd=board, env=env, pass_fds=(slave,), stdin=subprocess.DEVNULL,
                             stdout=console, stderr=subprocess.STDOUT)
os.close(slave)
seen = bytearray()
while True:
    ready, _, _ = select.select([master], [], [], 0.5)
    if ready:
        try:
            data = os.read(master, 65536)
        except OSError:
            break  # the program closed the line
        if not data:
            break
        seen += data
    elif child.poll() is not None:
        break
status = child.wait()
with open(os.path.join(board, "caller.txt"), "wb") as out:
    out.write(seen)
sys.exit(status)
PY
status=$?
set -e

step "What the caller saw"
# The caller's bytes as they came down the line: ANSI colours, CP437 text.
if [ -t 1 ]; then
    iconv -f CP437 -t UTF-8 "$board/caller.txt" 2>/dev/null || cat "$board/caller.txt"
else
    sed 's/\x1b\[[0-9;]*m//g' "$board/caller.txt" | tr -d '\r'
fi
echo

step "The sysop log ($board/GFILES/SYSOP.LOG)"
tr -d '\r' <"$board/GFILES/SYSOP.LOG" 2>/dev/null || echo "(no log written)"

step "Afterwards"
echo "KRO-SCAN ended with exit status $status."
echo "Uploads left in C:\\UP (a failed upload of a batch is deleted):"
ls -l "$board/UP"
echo
echo "SCAN used the test signatures in $signatures; for real viruses run 'sudo freshclam' and unset KROSCAN_CLAMAV_DB (or point it at your ClamAV database directory)."
if [ "$keep" -eq 1 ]; then
    echo "The board stays in $board."
fi
