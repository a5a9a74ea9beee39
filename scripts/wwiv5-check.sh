#!/bin/bash
# Runs KRO-SCAN as the upload event of a real WWIV 5 board, end to end: a
# fresh board set up with build/kro-install --wwiv5 and nothing else but the
# two gfiles files and the test signature database, a caller on telnet who
# uploads by ZMODEM, and WWIV's verdict per upload.
#
#   WWIV_SRC=~/.cache/kro-wwiv5/wwiv scripts/wwiv5-check.sh
#
# Needs a WWIV 5 build of the sysop's own at WWIV_SRC (WWIV's source tree,
# built by WWIV's own instructions, its build in $WWIV_SRC/_b), the harness
# that drives a board as a caller would (WWIV5_HARNESS), and the project's build
# (build/kro-install, build/kro-scan, build/tools/kro-tool,
# build/kro-wwiv5-event). Exits 0 when every upload got the verdict it must:
# the clean ones accepted with the board's comment in and their ad gone (a
# clean text as it was), the infected (three archives deep, or a text),
# damaged and hostile-named ones deleted from WWIV's point of view and kept
# whole in quarantine, with the caller shown every step and the report in
# the board's sysop log.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KROSCAN_BUILD_DIR:-$root/build}
harness=${WWIV5_HARNESS:-$root/../shared/wwiv5}
export WWIV_SRC=${WWIV_SRC:-$HOME/.cache/kro-wwiv5/wwiv}

if [ ! -x "$WWIV_SRC/_b/bbs/bbs" ]; then
    echo "wwiv5-check: no WWIV 5 build at $WWIV_SRC: build WWIV 5 by its own instructions, its build in \$WWIV_SRC/_b (see $harness/README.md)" >&2
    exit 2
fi
for part in kro-install kro-scan tools/kro-tool kro-wwiv5-event; do
    [ -x "$build/$part" ] || { echo "wwiv5-check: $build/$part is not built" >&2; exit 2; }
done
[ -x "$harness/run-upload.sh" ] || { echo "wwiv5-check: no harness at $harness" >&2; exit 2; }

work=$(mktemp -d /tmp/kro-wwiv5-check.XXXXXX)
fixtures=$work/fixtures
mkdir -p "$fixtures/make"
cd "$fixtures/make" || exit 2

# The uploads, made here: a clean archive with another board's ad in it, the
# anti-virus test file three archives deep, an archive whose CRC fails.
printf 'a clean upload\n' > README.TXT
printf 'another board ad\n' > BBS-AD.TXT
zip -q -X "$fixtures/clean.zip" README.TXT BBS-AD.TXT
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' > EICAR.COM
zip -q -X LEVEL3.ZIP EICAR.COM
zip -q -X LEVEL2.ZIP LEVEL3.ZIP
zip -q -X "$fixtures/infected.zip" LEVEL2.ZIP
# The upload whose event is killed: twenty infected archives side by side, so
# that KRO-SCAN judges it long enough for the watch below to see it at work.
slow=()
for n in $(seq -w 1 20); do
    cp LEVEL2.ZIP "PART$n.ZIP"
    slow+=("PART$n.ZIP")
done
zip -q -X "$fixtures/slow-infected.zip" "${slow[@]}"
head -c 400 /dev/zero | tr '\0' r > DAMAGED.TXT
zip -q -X -0 "$fixtures/damaged.zip" DAMAGED.TXT
python3 - "$fixtures/damaged.zip" <<'PY'
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
b[b.find(b"r" * 400) + 200] = ord("X")
open(p, "wb").write(bytes(b))
PY
# Archives found by their content: an LZH self-extractor (a DOS stub, then
# an LZH archive, which lhasa opens and ClamAV does not) holding the test
# file, uploaded as SETUP.EXE; a ZIP holding a ZOO archive (which ClamAV
# cannot open) under the name GAME.DAT, the test file inside; and a clean
# self-extracting ZIP (a stub in front, offsets counting it), which passes.
python3 - "$fixtures" <<'PY'
import struct, sys, zipfile, io
out = sys.argv[1]
eicar = open("EICAR.COM", "rb").read()
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
def lzh(name, data):
    head = b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), 0x5D8C6000, 0x20, 0)
    head += bytes([len(name)]) + name + struct.pack("<H", crc16(data))
    return bytes([len(head), sum(head) & 0xFF]) + head + data + b"\0"
stub = b"MZ" + bytes(62) + b"This program is a self-extractor stub of the board check.\r\n$"
open(out + "/setup.exe", "wb").write(stub + lzh(b"EICAR.COM", eicar))
tag = 0xFDC4A7DC
zoo = bytearray(b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0"))
zoo += struct.pack("<III", tag, 34, (-34) & 0xFFFFFFFF) + b"\x02\x00"
name = b"GAME.COM"
variable = bytes([len(name) + 1, 0]) + name + b"\0" + struct.pack("<H", 0) + bytes(3) + struct.pack("<HH", 0, 0)
at = len(zoo)
size = 56 + len(variable)
entry = struct.pack("<IBBIIHHHII", tag, 2, 0, at + size + len(eicar), at + size,
                    (46 << 9) | (1 << 5) | 2, 12 << 11, crc16(eicar), len(eicar), len(eicar))
entry += b"\x02\x00\x00\x00" + struct.pack("<IH", 0, 0) + name.ljust(13, b"\0")
entry += struct.pack("<H", len(variable)) + b"\x7f" + struct.pack("<H", 0) + variable
entry = entry[:54] + struct.pack("<H", crc16(entry)) + entry[56:]
zoo += entry + eicar + struct.pack("<IBBII", tag, 2, 0, 0, 0).ljust(56, b"\0")
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr("GAME.DAT", bytes(zoo))
open(out + "/hiddenzoo.zip", "wb").write(buffer.getvalue())
buffer = io.BytesIO()
buffer.write(stub)
with zipfile.ZipFile(buffer, "a") as z:
    z.writestr("README.TXT", "a clean self-extracting upload\r\n")
    z.writestr("BBS-AD.TXT", "another board ad\n")
open(out + "/selfextract.zip", "wb").write(buffer.getvalue())
PY
# Plain text, which KRO-SCAN skips and the event scans itself: a clean one
# and the test file as a .TXT.
printf 'a clean text upload\r\n' > "$fixtures/clean.txt"
cp EICAR.COM "$fixtures/eicar.txt"
printf 'Uploaded to a WWIV 5 board checked by KRO-SCAN\r\n' > "$fixtures/KRO-SCAN.CMT"
printf 'BBS-AD.TXT\r\n' > "$fixtures/KRO-SCAN.ADS"
cd "$work" || exit 2

# Each upload: file, the name typed at WWIV's Filename: prompt, the verdict it must get.
uploads=(
    "clean.zip|HELLO.ZIP|ACCEPTED"
    "infected.zip|GAME.ZIP|DELETED-BY-UPLOAD-EVENT"
    "damaged.zip|BROKEN.ZIP|DELETED-BY-UPLOAD-EVENT"
    "infected.zip|A(B.ZIP|DELETED-BY-UPLOAD-EVENT"
    'infected.zip|$(ID).ZIP|DELETED-BY-UPLOAD-EVENT'
    "damaged.zip|X&Y.ZIP|DELETED-BY-UPLOAD-EVENT"
    'clean.zip|($&)!.ZIP|ACCEPTED'
    "clean.txt|README.TXT|ACCEPTED"
    "eicar.txt|VIRUS.TXT|DELETED-BY-UPLOAD-EVENT"
    "setup.exe|SETUP.EXE|DELETED-BY-UPLOAD-EVENT"
    "hiddenzoo.zip|HIDDEN.ZIP|DELETED-BY-UPLOAD-EVENT"
    "selfextract.zip|SFX.ZIP|ACCEPTED"
    "slow-infected.zip|KILLED.ZIP|DELETED-BY-UPLOAD-EVENT"
    "clean.txt|AFTER.TXT|ACCEPTED"
)
args=()
files=()
for u in "${uploads[@]}"; do
    IFS='|' read -r file name _ <<< "$u"
    # One copy per upload: the harness names the staged file after the typed name.
    copy=$fixtures/upload-${#files[@]}-$file
    cp "$fixtures/$file" "$copy"
    args+=(--as "$name")
    files+=("$copy")
done

# The node's event for KILLED.ZIP is killed while KRO-SCAN judges it, as a
# reboot or the OOM killer would: nothing may be listed, and the next
# upload's event keeps what it left in quarantine. The watch lasts as long as
# the board's run (it is ended with it), however slow the machine.
(
    while :; do
        pid=$(pgrep -f 'kro-wwiv5-event.*killed\.zip' | head -1)
        if [ -n "$pid" ] && pgrep -P "$pid" > /dev/null; then
            kill -KILL "$pid" && echo "$pid" > "$work/killed.pid"
            break
        fi
        sleep 0.01
    done
) &
killer=$!

"$harness/run-upload.sh" --run-dir "$work/run" --kro-install "$build/kro-install" \
    --gfile "KRO-SCAN.CMT=$fixtures/KRO-SCAN.CMT" --gfile "KRO-SCAN.ADS=$fixtures/KRO-SCAN.ADS" \
    --env "KROSCAN_CLAMAV_DB=$root/tools/signatures/kro-test.hdb" \
    "${args[@]}" "(set by kro-install)" "${files[@]}" > "$work/harness.txt" 2>&1
harness_status=$?
kill "$killer" 2> /dev/null
wait "$killer" 2> /dev/null

board=$work/run/board
failed=0
check() { # what, condition result
    if [ "$2" != 0 ]; then
        echo "  FAIL: $1"
        failed=1
    fi
}
echo "WWIV 5 verdicts (board $board):"
for u in "${uploads[@]}"; do
    IFS='|' read -r file name want <<< "$u"
    line=$(grep -F "(uploaded as $name): " "$work/harness.txt" | head -1)
    got=${line#*"(uploaded as $name): "}
    stored=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
    echo "  $name ($file): $got"
    [ "$got" = "$want" ]
    check "$name: WWIV said $got, must be $want" $?
    if [ "$want" = ACCEPTED ] && [ "${file##*.}" != zip ]; then
        cmp -s "$board/dloads/sysop/$stored" "$fixtures/$file"
        check "$name: the accepted upload is not as it was uploaded" $?
    elif [ "$want" = ACCEPTED ]; then
        unzip -z -qq "$board/dloads/sysop/$stored" 2>/dev/null | grep -q 'checked by KRO-SCAN'
        check "$name: no board comment in the accepted upload" $?
        [ "$(unzip -Z1 "$board/dloads/sysop/$stored" 2>/dev/null)" = README.TXT ]
        check "$name: the ad is still in the accepted upload" $?
    else
        kept=$(ls "$board/kroscan/quarantine/" 2>/dev/null | grep -F -- "-$stored" | head -1)
        [ -n "$kept" ] && cmp -s "$board/kroscan/quarantine/$kept" "$fixtures/$file"
        check "$name: not kept whole in quarantine" $?
        grep -qF "quarantined: $board/kroscan/quarantine/$kept" "$board"/gfiles/*.log
        check "$name: the sysop log does not say where it went" $?
    fi
done
[ -s "$work/killed.pid" ]
check "KILLED.ZIP: its event was never seen judging, so it was not killed" $?
listing=$(cd "$board" && "$WWIV_SRC/_b/wwivutil/wwivutil" files list 0 2>&1)
! printf '%s\n' "$listing" | grep -qi 'killed'

check "KILLED.ZIP: listed in the file area after its event was killed" $?
grep -q 'Verifing -> HELLO.ZIP' "$board"/gfiles/*.log
check "KRO-SCAN's report is not in the sysop log in gfiles" $?
for step in "for CRC errors" "for viruses" "Nested Archive" "Adding BBS comment"; do
    grep -q "$step" "$work/run/caller-transcript.txt"
    check "the caller never saw \"$step\"" $?
done
[ "$harness_status" = 0 ]
check "the harness ended with $harness_status (see $work/harness.txt)" $?
echo "quarantine: $(ls "$board/kroscan/quarantine/" 2>/dev/null | tr '\n' ' ')"
echo "sysop log lines of the event:"
grep -h "quarantined:" "$board"/gfiles/*.log | sed 's/^/  /'
echo "harness output: $work/harness.txt"
if [ "$failed" = 0 ]; then
    echo "wwiv5-check: every upload got its verdict"
fi
exit "$failed"
