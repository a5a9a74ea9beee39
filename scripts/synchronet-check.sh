#!/bin/bash
# Runs KRO-SCAN as the upload testers of a real Synchronet board, end to
# end: the board at SBBS_DIR set up with build/kro-install --synchronet
# (its file.ini gets KRO-SCAN's two testers; the file without them is kept
# as file.ini.kro-scan.bak), then a caller on telnet who uploads by ZMODEM,
# and the board's verdict per upload.
#
#   SBBS_DIR=/sbbs scripts/synchronet-check.sh
#
# Needs a Synchronet board of the sysop's own, running, at SBBS_DIR (its
# ctrl/, data/ and text/; SBBS_HOST and SBBS_PORT its telnet server, default
# 127.0.0.1:23), a user to upload as (SBBS_USER and SBBS_PASS), the caller
# that drives a board as a caller would (SYNCHRONET_CALLER, a caller.py),
# the project's build, and signatures the event finds (KROSCAN_CLAMAV_DB in
# the home's kro-scan.conf or the board's environment, or the system's):
# the set-up's check says whether it does. It builds nothing of
# Synchronet. Exits 0 when every upload got the verdict it must: a clean
# ZIP received with the board's comment (KRO-SCAN.CMT) in and its ad gone;
# an infected (nested) ZIP, a damaged ARJ and an infected ARC refused
# ("HAD ERRORS") and kept in KRO-SCAN's quarantine; a scan killed while it
# judges refused, leaving nothing in the file base. The uploads' names are
# new each run; the clean one stays in the board's file base.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KROSCAN_BUILD_DIR:-$root/build}
sbbs=${SBBS_DIR:-}
host=${SBBS_HOST:-127.0.0.1}
port=${SBBS_PORT:-23}
user=${SBBS_USER:-KRO CALLER}
pass=${SBBS_PASS:-SECRET}
caller=${SYNCHRONET_CALLER:-$root/../shared/synchronet/caller.py}

if [ -z "$sbbs" ] || [ ! -f "$sbbs/ctrl/file.ini" ]; then
    echo "synchronet-check: SBBS_DIR must name a Synchronet board (its ctrl/file.ini)" >&2
    exit 2
fi
sbbs=$(cd "$sbbs" && pwd)
for part in kro-install kro-scan tools/kro-tool kro-status-event; do
    [ -x "$build/$part" ] || { echo "synchronet-check: $build/$part is not built" >&2; exit 2; }
done
[ -f "$caller" ] || { echo "synchronet-check: no caller at $caller (SYNCHRONET_CALLER)" >&2; exit 2; }
if ! (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
    echo "synchronet-check: the board does not answer on $host:$port (SBBS_HOST, SBBS_PORT)" >&2
    exit 2
fi

work=$(mktemp -d /tmp/kro-sbbs-check.XXXXXX)
fixtures=$work/fixtures
mkdir -p "$fixtures/make"
home=$sbbs/kroscan
echo "synchronet-check: setting KRO-SCAN up on $sbbs"
if ! "$build/kro-install" --synchronet "$sbbs/ctrl" > "$work/install.txt" 2>&1; then
    cat "$work/install.txt"
    exit 1
fi
sed 's/^/  /' "$work/install.txt"

# The board's text directory holds the comment and the ad list.
text=$(sed -n 's/^[[:space:]]*text_dir[[:space:]]*[=:][[:space:]]*//p' "$sbbs/ctrl/main.ini" 2>/dev/null | head -1 | tr -d '\r')
text=${text:-../text/}
case $text in /*) ;; *) text=$sbbs/ctrl/$text ;; esac
text=$(cd "$text" && pwd)
comment=$(ls "$text" | grep -ix 'KRO-SCAN.CMT' | head -1)
if [ -z "$comment" ]; then
    printf 'Uploaded to a Synchronet board checked by KRO-SCAN\r\n' > "$text/KRO-SCAN.CMT"
    comment=KRO-SCAN.CMT
    echo "synchronet-check: wrote a comment of its own to $text/KRO-SCAN.CMT"
fi
ads=$(ls "$text" | grep -ix 'KRO-SCAN.ADS' | head -1)
if [ -z "$ads" ]; then
    printf 'BBS-AD.TXT\r\n' > "$text/KRO-SCAN.ADS"
    ads=KRO-SCAN.ADS
    echo "synchronet-check: wrote an ad list of its own to $text/KRO-SCAN.ADS"
fi
stamp_line=$(head -1 "$text/$comment" | tr -d '\r\032')
ad=$(head -1 "$text/$ads" | tr -d '\r')

# The board reads file.ini again once it recycles (kro-install touched
# ctrl/recycle); a recycle closes the telnet port for a moment.
sleep "${SBBS_RECYCLE_WAIT:-10}"
for _ in $(seq 1 120); do
    (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null && break
    sleep 1
done

# The uploads, made here, under names new in each run.
stamp=$(date +%H%M%S)
cd "$fixtures/make" || exit 2
printf 'a clean upload %s\n' "$stamp" > README.TXT
printf 'another board ad\n' > "$ad"
zip -q -X "$fixtures/CLN$stamp.ZIP" README.TXT "$ad"
printf 'killed while judged %s\n' "$stamp" > README.TXT
zip -q -X "$fixtures/KIL$stamp.ZIP" README.TXT
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' > EICAR.COM
zip -q -X LEVEL3.ZIP EICAR.COM
zip -q -X LEVEL2.ZIP LEVEL3.ZIP
printf 'nested %s\n' "$stamp" > NOTE.TXT
zip -q -X "$fixtures/INF$stamp.ZIP" LEVEL2.ZIP NOTE.TXT
head -c 400 /dev/zero | tr '\0' r > DAMAGED.TXT
arj a -y -m0 "$fixtures/DMG$stamp.ARJ" DAMAGED.TXT > /dev/null
python3 - "$fixtures" "$stamp" <<'PY'
import struct, sys
fixtures, stamp = sys.argv[1], sys.argv[2]
p = fixtures + "/DMG" + stamp + ".ARJ"
b = bytearray(open(p, "rb").read())
b[b.find(b"r" * 400) + 200] = ord("X")
open(p, "wb").write(bytes(b))
# An ARC archive with the test file stored in it.
eicar = open("EICAR.COM", "rb").read()
name = b"EICAR.COM".ljust(13, b"\0")
arc = b"\x1a\x02" + name + struct.pack("<I", len(eicar)) + b"\x21\x5a\x00\x60" + b"\0\0"
arc += struct.pack("<I", len(eicar)) + eicar + b"\x1a\x00"
open(fixtures + "/INF" + stamp + ".ARC", "wb").write(arc)
PY
cd "$work" || exit 2

# Ends the judge (not the check after it) with SIGKILL once its KRO-SCAN
# runs: the upload named $1. It looks every few milliseconds: a judge's
# KRO-SCAN runs for about a second.
killer() {
    python3 - "$home" "$1" <<'PY'
import os, signal, sys, time
home, name = sys.argv[1], sys.argv[2]
end = time.time() + 300
while time.time() < end:
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) != home + "/KRO-SCAN.EXE":
                continue
            parent = int(open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()[1])
            words = open("/proc/%d/cmdline" % parent, "rb").read().split(b"\0")
            if os.readlink("/proc/%d/exe" % parent) != home + "/kro-status-event":
                continue
            if b"--confirm" in words or not any(name.encode() in w for w in words):
                continue
            os.kill(parent, signal.SIGKILL)
        except OSError:
            continue
        print("killed the judge %d of %s while KRO-SCAN %s ran" % (parent, name, pid))
        sys.exit(0)
    time.sleep(0.005)
print("no judge of %s found" % name)
PY
}

failed=0
check() { # what, condition result
    if [ "$2" != 0 ]; then
        echo "  FAIL: $1"
        failed=1
    fi
}
# The caller's upload of one file; prints the board's verdict.
upload() {
    local file=$1 out=$work/caller-$(basename "$1").txt
    mkdir -p "$work/caller"
    CALLER_OUT=$work/caller timeout 900 python3 "$caller" upload "$host" "$port" "$user" "$pass" \
        "$file" "kro-scan check upload" > "$out" 2>&1
    if grep -q 'HAD ERRORS' "$out"; then
        echo "HAD-ERRORS"
    elif grep -q 'received\.' "$out"; then
        echo "RECEIVED"
    else
        echo "NO-VERDICT"
    fi
}
on_board() { # the upload's path in the file base's directories, if there
    find "$sbbs/data/dirs" -maxdepth 2 -name "$1" 2>/dev/null | head -1
}
kept() { # the quarantined copy of upload $1
    ls "$home/quarantine" 2>/dev/null | grep -F -- "-$1" | head -1
}

echo "Synchronet verdicts (board $sbbs, $host:$port):"
name=CLN$stamp.ZIP
got=$(upload "$fixtures/$name")
echo "  $name (clean, with the ad $ad): $got"
[ "$got" = RECEIVED ]
check "$name: the board said $got, must be RECEIVED" $?
stored=$(on_board "$name")
[ -n "$stored" ] && unzip -z -qq "$stored" 2>/dev/null | grep -qF "$stamp_line"
check "$name: no board comment in the received upload" $?
[ -n "$stored" ] && [ "$(unzip -Z1 "$stored" 2>/dev/null)" = README.TXT ]
check "$name: the ad is still in the received upload" $?
grep -q "for viruses" "$work/caller-$name.txt"
check "$name: the caller never saw KRO-SCAN's steps" $?

for name in "INF$stamp.ZIP" "DMG$stamp.ARJ" "INF$stamp.ARC"; do
    got=$(upload "$fixtures/$name")
    echo "  $name: $got"
    [ "$got" = HAD-ERRORS ]
    check "$name: the board said $got, must be HAD-ERRORS" $?
    [ -z "$(on_board "$name")" ]
    check "$name: still in the board's directories" $?
    copy=$(kept "$name")
    if [ "${name##*.}" = ZIP ]; then
        # The board's own ZIP testers run first and may stamp a comment.
        [ -n "$copy" ] && [ "$(unzip -Z1 "$home/quarantine/$copy" 2>/dev/null | tr '\n' ' ')" = "LEVEL2.ZIP NOTE.TXT " ]
    else
        [ -n "$copy" ] && cmp -s "$home/quarantine/$copy" "$fixtures/$name"
    fi
    check "$name: not kept whole in the quarantine" $?
    grep -qF "quarantined: $home/quarantine/$copy" "$text/KRO-SCAN.LOG"
    check "$name: KRO-SCAN's log does not say where it went" $?
done

name=KIL$stamp.ZIP
killer "$name" > "$work/killer.txt" &
killer_pid=$!
got=$(upload "$fixtures/$name")
wait "$killer_pid"
echo "  $name ($(cat "$work/killer.txt")): $got"
[ "$got" = HAD-ERRORS ]
check "$name: the board said $got, must be HAD-ERRORS" $?
[ -z "$(on_board "$name")" ]
check "$name: still in the board's directories" $?
[ -n "$(kept "$name")" ]
check "$name: not kept in the quarantine" $?
[ -z "$(find "$home/held" -mindepth 2 2>/dev/null)" ]
check "$name: something is left in $home/held" $?

echo "quarantine: $(ls "$home/quarantine" | grep -F "$stamp" | tr '\n' ' ')"
echo "KRO-SCAN's log lines of the event:"
grep -aF "$stamp" "$text/KRO-SCAN.LOG" | grep -aE 'quarantined|refused' | sed 's/^/  /'
echo "the caller's transcripts: $work"
if [ "$failed" = 0 ]; then
    echo "synchronet-check: every upload got its verdict"
fi
exit "$failed"
