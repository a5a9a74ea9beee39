#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR with prefix /usr, as the Debian
# package lays it out, and checks the result: every file and its mode, the
# man pages, the clamd configuration (accepted by SCAN and, where Debian's
# clamd is installed, by a clamd started on it), and that the installed
# programs run from there. Where dpkg-deb is installed, the package that
# CPack makes is checked against the same layout.
#
# usage: installed_layout_tests.sh BUILD-DIR SOURCE-DIR
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kro-layout.XXXXXX")
clamd_pid=""
cleanup() {
    if [ -n "$clamd_pid" ]; then
        kill "$clamd_pid" 2>/dev/null || true
        wait "$clamd_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
}

# The files of the package, with their modes; links as "link -> target".
expected_layout() {
    cat <<'EOF'
file 755 usr/bin/kro-install
file 755 usr/bin/kro-quarantine
file 755 usr/lib/kro-scan/kro-scan
file 755 usr/lib/kro-scan/kro-tool
link usr/lib/kro-scan/ARJ -> kro-tool
link usr/lib/kro-scan/PKZIP -> kro-tool
link usr/lib/kro-scan/PKUNZIP -> kro-tool
link usr/lib/kro-scan/LHA -> kro-tool
link usr/lib/kro-scan/ZOO -> kro-tool
link usr/lib/kro-scan/SCAN -> kro-tool
file 644 usr/share/man/man1/kro-scan.1.gz
file 644 usr/share/man/man1/kro-install.1.gz
file 644 usr/share/man/man1/kro-quarantine.1.gz
file 644 usr/share/kro-scan/signatures/kro-test.hdb
file 644 usr/share/kro-scan/signatures/README.md
file 644 usr/share/doc/kro-scan/setup.md
file 644 usr/share/doc/kro-scan/copyright
file 644 usr/share/doc/kro-scan/changelog.gz
file 644 etc/kro-scan/clamd.conf
file 644 lib/systemd/system/kro-scan-clamd.service
EOF
    # The upload events are programs of their own where they are built.
    if [ -e "$build/kro-wwiv5-event" ]; then
        echo "file 755 usr/lib/kro-scan/kro-wwiv5-event"
    fi
    if [ -e "$build/kro-status-event" ]; then
        echo "file 755 usr/lib/kro-scan/kro-status-event"
    fi
}

# Checks a tree (a DESTDIR or an unpacked package) against the layout:
# every entry as listed, and nothing else but directories.
check_tree() {
    local root=$1 what=$2
    local kind mode path target
    local listed
    listed=$(mktemp "$scratch/listed.XXXXXX")
    while read -r kind mode path target; do
        if [ "$kind" = link ]; then
            # "link PATH -> TARGET"
            path=$mode
            target=${target#-> }
            echo "$path" >>"$listed"
            if [ ! -L "$root/$path" ]; then
                fail "$what: $path is not a symbolic link"
            elif [ "$(readlink "$root/$path")" != "$target" ]; then
                fail "$what: $path points at $(readlink "$root/$path"), not $target"
            fi
            continue
        fi
        echo "$path" >>"$listed"
        if [ ! -f "$root/$path" ] || [ -L "$root/$path" ]; then
            fail "$what: $path missing or not a regular file"
            continue
        fi
        local actual
        actual=$(stat -c %a "$root/$path")
        if [ "$actual" != "$mode" ]; then
            fail "$what: $path has mode $actual, not $mode"
        fi
    done < <(expected_layout)
    local found
    while IFS= read -r found; do
        if ! grep -qxF "$found" "$listed"; then
            fail "$what: $found is installed but not part of the layout"
        fi
    done < <(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n')
    while IFS= read -r found; do
        local dir_mode
        dir_mode=$(stat -c %a "$root/$found")
        if [ "$dir_mode" != 755 ]; then
            fail "$what: directory $found has mode $dir_mode, not 755"
        fi
    done < <(cd "$root" && find . -mindepth 1 -type d -printf '%P\n')
    # Nothing is enabled by installing: no link into systemd's targets.
    if [ -e "$root/etc/systemd" ]; then
        fail "$what: installs into /etc/systemd"
    fi
}

# --- cmake --install into a scratch DESTDIR ---------------------------------
stage="$scratch/stage"
if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
    exit 1
fi
check_tree "$stage" "cmake --install"

for program in usr/bin/kro-install usr/bin/kro-quarantine usr/lib/kro-scan/kro-scan \
    usr/lib/kro-scan/kro-tool; do
    if [ "$(head -c 4 "$stage/$program" | od -An -tx1 | tr -d ' ')" != 7f454c46 ]; then
        fail "$program is not an ELF program"
    fi
done

# --- man pages --------------------------------------------------------------
for page in kro-scan.1 kro-install.1 kro-quarantine.1; do
    gz="$stage/usr/share/man/man1/$page.gz"
    if ! gzip -t "$gz" 2>/dev/null; then
        fail "$page.gz is not gzip data"
        continue
    fi
    text=$(gzip -dc "$gz")
    if ! grep -q '^\.TH ' <<<"$text"; then
        fail "$page has no .TH title line"
    fi
    if grep -q '@[A-Z_]*@' <<<"$text"; then
        fail "$page keeps an unreplaced @VARIABLE@"
    fi
    if command -v man >/dev/null && command -v groff >/dev/null; then
        # Rendered as man(1) would, with groff's warnings kept.
        if ! rendered=$(MANWIDTH=80 man --warnings -l "$gz" 2>"$scratch/man.err"); then
            fail "man -l $page failed: $(cat "$scratch/man.err")"
        elif [ -s "$scratch/man.err" ]; then
            fail "man -l $page warns: $(cat "$scratch/man.err")"
        elif [ -z "$rendered" ]; then
            fail "man -l $page renders nothing"
        fi
    else
        skip "rendering $page: man or groff is not installed"
    fi
done
scan_page=$(gzip -dc "$stage/usr/share/man/man1/kro-scan.1.gz")
# What the page must tell: the options, the environment, the exit codes and
# the files a board holds.
for word in '\-S' '\-C' '\-D' '\-A' '\-@' WWIV_INSTANCE KROSCAN_COM1 KROSCAN_COM8 \
    KROSCAN_DRIVE_A KROSCAN_CLAMAV_DB KROSCAN_CLAMD_CONF KROSCAN_TOOL_TIMEOUT \
    KROSCAN_UPLOAD_TIMEOUT KROSCAN_EXTRACT_LIMIT_MB KROSCAN_LINE_STALL_S KROSCAN_VERDICT KROSCAN_TOOL_NOTES \
    KROSCAN_UPLOAD_TIMEOUT KROSCAN_EVENT_TIMEOUT KROSCAN_SYSLOG_SOCKET KROSCAN_QUARANTINE_DIR \
    kro-scan.conf CHAIN.TXT KRO-SCAN.EXE KRO-SCAN.CMT KRO-SCAN.ADS WORK 'sysop log' \
    /etc/kro-scan/clamd.conf 'systemctl enable \-\-now kro-scan-clamd'; do
    if ! grep -qF -- "$word" <<<"$scan_page"; then
        fail "kro-scan(1) does not mention $word"
    fi
done
install_page=$(gzip -dc "$stage/usr/share/man/man1/kro-install.1.gz")
for word in 'kro-install \-\-wwiv5' 'kro-install \-\-check' kro-scan.conf FAIL WWIV_ROOT \
    UPLOAD_CMD wwiv.ini quarantine \
    PATH-OF-KRO-SCAN.EXE 'systemctl enable \-\-now kro-scan-clamd'; do
    if ! grep -qF -- "$word" <<<"$install_page"; then
        fail "kro-install(1) does not mention $word"
    fi
done
quarantine_page=$(gzip -dc "$stage/usr/share/man/man1/kro-quarantine.1.gz")
for word in 'kro-quarantine' ROOT list show release delete .record KROSCAN_QUARANTINE_DIR \
    kro-scan.conf '//UPLOAD' 'addfiles' 'jsexec'; do
    if ! grep -qF -- "$word" <<<"$quarantine_page"; then
        fail "kro-quarantine(1) does not mention $word"
    fi
done
exit_codes=$(sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' <<<"$scan_page" | grep -A1 '^\.TP' |
    sed -n 's/^\.B \([0-9]\)$/\1/p' | tr '\n' ' ')
if [ "$exit_codes" != "0 1 2 3 4 6 7 " ]; then
    fail "kro-scan(1) lists the exit codes '$exit_codes', not 0 1 2 3 4 6 7"
fi

# --- the licence, the copyright and the changelog -----------------------------
doc="$stage/usr/share/doc/kro-scan"
if ! head -3 "$source_dir/LICENSE" | grep -q 'GNU GENERAL PUBLIC LICENSE' ||
    ! head -3 "$source_dir/LICENSE" | grep -q 'Version 3,'; then
    fail "LICENSE is not the GNU GPL version 3 that the copyright file names"
fi
if ! grep -qx 'License: GPL-3+' "$doc/copyright" ||
    ! grep -qF '/usr/share/common-licenses/GPL-3' "$doc/copyright"; then
    fail "the copyright file does not give the licence of LICENSE (GPL-3+)"
fi
if ! grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$doc/copyright"; then
    fail "the copyright file is not in Debian's machine-readable format"
fi
changelog_head=$(gzip -dc "$doc/changelog.gz" | head -1)
project_version=$(sed -n 's/^project(kro_scan VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
if [ "$changelog_head" != "kro-scan ($project_version) unstable; urgency=medium" ]; then
    fail "the changelog's first entry '$changelog_head' is not version $project_version"
fi
if { gzip -dc "$doc/changelog.gz" && cat "$doc/copyright"; } | grep -q '@[A-Z_]*@'; then
    fail "the changelog or the copyright keeps an unreplaced @VARIABLE@"
fi

# --- the clamd configuration and its unit -------------------------------------
conf="$stage/etc/kro-scan/clamd.conf"
for shipped in packaging/clamd.conf:etc/kro-scan/clamd.conf \
    packaging/kro-scan-clamd.service:lib/systemd/system/kro-scan-clamd.service \
    docs/setup.md:usr/share/doc/kro-scan/setup.md; do
    if ! cmp -s "$source_dir/${shipped%%:*}" "$stage/${shipped#*:}"; then
        fail "${shipped#*:} is not ${shipped%%:*} as it stands"
    fi
done
setting() { # the last uncommented value of a setting, as clamd reads it
    awk -v key="$1" 'tolower($1) == tolower(key) { value = $2 } END { print value }' "$conf"
}
for check in "AlertEncrypted yes" "AlertExceedsMax yes" "Foreground yes" "User clamav" \
    "LocalSocket /run/kro-scan/clamd.ctl" "DatabaseDirectory /var/lib/clamav"; do
    read -r key value <<<"$check"
    if [ "$(setting "$key")" != "$value" ]; then
        fail "clamd.conf: $key is '$(setting "$key")', not $value"
    fi
done
# Every file an extraction may leave at its default limit is scanned whole.
megabytes() {
    case $1 in
    *[Mm]) echo "${1%[Mm]}" ;;
    *[Kk]) echo $((${1%[Kk]} / 1024)) ;;
    *) echo $(($1 / 1048576)) ;;
    esac
}
for key in MaxFileSize MaxScanSize StreamMaxLength; do
    value=$(setting "$key")
    if [ -z "$value" ] || [ "$(megabytes "$value")" -lt 1024 ]; then
        fail "clamd.conf: $key '$value' is under the 1024 MiB an extraction may write"
    fi
done
unit="$stage/lib/systemd/system/kro-scan-clamd.service"
for line in "ExecStart=/usr/sbin/clamd --config-file=/etc/kro-scan/clamd.conf" \
    "RuntimeDirectory=kro-scan" "User=clamav" "WantedBy=multi-user.target"; do
    if ! grep -qxF "$line" "$unit"; then
        fail "kro-scan-clamd.service lacks '$line'"
    fi
done
if ! grep -qE '^After=.*clamav-freshclam\.service' "$unit"; then
    fail "kro-scan-clamd.service does not start after clamav-freshclam"
fi
# systemd's own reading of the unit: no key it does not know, no error.
if command -v systemd-analyze >/dev/null && [ -x /usr/sbin/clamd ]; then
    if ! verdict=$(systemd-analyze verify --man=no "$unit" 2>&1) || [ -n "$verdict" ]; then
        fail "systemd-analyze verify kro-scan-clamd.service: $verdict"
    fi
else
    skip "systemd-analyze verify: systemd-analyze or clamd is not installed"
fi

# --- the installed programs run from where they are -------------------------
lib="$stage/usr/lib/kro-scan"
set +e
"$stage/usr/bin/kro-install" >"$scratch/out" 2>&1
code=$?
set -e
if [ $code -ne 2 ] || ! grep -q '^usage: kro-install' "$scratch/out"; then
    fail "kro-install without arguments: exit $code, '$(cat "$scratch/out")'"
fi
board="$scratch/board"
mkdir -p "$board"
cp "$lib/kro-scan" "$board/KRO-SCAN.EXE"
size=$(stat -c %s "$board/KRO-SCAN.EXE")
if ! "$stage/usr/bin/kro-install" "$board/KRO-SCAN.EXE" >"$scratch/out" 2>&1; then
    fail "kro-install on a copy failed: $(cat "$scratch/out")"
elif [ "$(stat -c %s "$board/KRO-SCAN.EXE")" -ne $((size + 256)) ]; then
    fail "kro-install did not append one 256-byte record"
elif [ "$(tail -c 256 "$board/KRO-SCAN.EXE" | head -c 4 | od -An -tx1 | tr -d ' ')" != f9faf9fa ]; then
    fail "the appended record does not begin with its marker"
else
    "$stage/usr/bin/kro-install" "$board/KRO-SCAN.EXE"
    if [ "$(stat -c %s "$board/KRO-SCAN.EXE")" -ne $((size + 256)) ]; then
        fail "a second kro-install changed the size: a present record must be kept"
    fi
fi

tree_listing() { # every entry with its type, mode and, for a file, its hash
    (cd "$1" && find . -printf '%y %m %p\n' | sort &&
        find . -type f -exec sha256sum {} + | sort -k2)
}

# A WWIV 5 board set up by the installed kro-install is the board the
# build's kro-install sets up: the same files, modes and bytes. Both run on
# a board at the same path, one after the other.
if [ -e "$build/kro-wwiv5-event" ]; then
    wwiv_board() { # a fresh WWIV 5 board, all that the set-up needs of one
        rm -rf "$scratch/wwiv"
        mkdir -p "$scratch/wwiv/gfiles"
        printf '[WWIV]\nSYSTEMNAME = Test BBS\n' >"$scratch/wwiv/wwiv.ini"
    }
    wwiv_board
    if ! "$build/kro-install" --wwiv5 "$scratch/wwiv" >"$scratch/out" 2>&1; then
        fail "the build's kro-install --wwiv5: $(cat "$scratch/out")"
    fi
    tree_listing "$scratch/wwiv" >"$scratch/from-build.txt"
    wwiv_board
    if ! "$stage/usr/bin/kro-install" --wwiv5 "$scratch/wwiv" >"$scratch/out" 2>&1; then
        fail "the installed kro-install --wwiv5: $(cat "$scratch/out")"
    elif ! grep -qE '^(ok  |warn)  clamd: ' "$scratch/out"; then
        fail "the installed kro-install --wwiv5 does not check the board's clamd: $(cat "$scratch/out")"
    elif ! grep -q '^ok    programs: .* are those of .*/lib/kro-scan$' "$scratch/out"; then
        fail "the installed kro-install --wwiv5 does not find the board's programs its own: $(cat "$scratch/out")"
    fi
    tree_listing "$scratch/wwiv" >"$scratch/from-package.txt"
    if ! diff "$scratch/from-build.txt" "$scratch/from-package.txt" >"$scratch/out"; then
        fail "the installed kro-install --wwiv5 sets a board up otherwise: $(cat "$scratch/out")"
    fi
    if ! grep -q '^f 755 ./kroscan/kro-wwiv5-event$' "$scratch/from-package.txt"; then
        fail "the installed kro-install --wwiv5 did not install the upload event"
    fi
    rm -rf "$scratch/wwiv"
fi

# A Synchronet board likewise: the home beside ctrl/ and the testers in
# ctrl/file.ini, the same from the build and from the package.
if [ -e "$build/kro-status-event" ]; then
    sbbs_board() { # a fresh board's ctrl/ and text/, all the set-up reads
        rm -rf "$scratch/sbbs"
        mkdir -p "$scratch/sbbs/ctrl" "$scratch/sbbs/text"
        printf 'name=Test BBS\noperator=Sysop\n' >"$scratch/sbbs/ctrl/main.ini"
        printf '[tester:0]\n\textension=ZIP\n\tcmd=%%@unzip -tqq %%f\n\tex_mode=0x4000\n' \
            >"$scratch/sbbs/ctrl/file.ini"
    }
    sbbs_board
    if ! "$build/kro-install" --synchronet "$scratch/sbbs/ctrl" >"$scratch/out" 2>&1; then
        fail "the build's kro-install --synchronet: $(cat "$scratch/out")"
    fi
    tree_listing "$scratch/sbbs" | grep -v ' ./ctrl/recycle$' >"$scratch/from-build.txt"
    sbbs_board
    if ! "$stage/usr/bin/kro-install" --synchronet "$scratch/sbbs/ctrl" >"$scratch/out" 2>&1; then
        fail "the installed kro-install --synchronet: $(cat "$scratch/out")"
    fi
    tree_listing "$scratch/sbbs" | grep -v ' ./ctrl/recycle$' >"$scratch/from-package.txt"
    if ! diff "$scratch/from-build.txt" "$scratch/from-package.txt" >"$scratch/out"; then
        fail "the installed kro-install --synchronet sets a board up otherwise: $(cat "$scratch/out")"
    fi
    if ! grep -q '^f 755 ./kroscan/kro-status-event$' "$scratch/from-package.txt"; then
        fail "the installed kro-install --synchronet did not install the upload event"
    fi
    rm -rf "$scratch/sbbs"
fi

# The adapters answer to the names of their links.
set +e
"$lib/kro-tool" >/dev/null 2>&1
code=$?
set -e
if [ $code -ne 255 ]; then
    fail "kro-tool under its own name: exit $code, not 255"
fi
# shellcheck disable=SC2016 # the test file's own "$"
printf '%s' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' \
    >"$board/EICAR.COM"
printf 'a clean file\r\n' >"$board/CLEAN.TXT"
test_db="$stage/usr/share/kro-scan/signatures/kro-test.hdb"
scan_file() { # SCAN's exit code on one file of the board, with the test signature
    local code=0
    (cd "$board" && env -u KROSCAN_CLAMD_CONF KROSCAN_CLAMAV_DB="$test_db" \
        "$lib/SCAN" /NOMEM /NOPAUSE /NOBREAK "$1") >"$scratch/scan.out" 2>&1 || code=$?
    echo $code
}
if [ -x /usr/bin/clamscan ]; then
    if [ "$(scan_file EICAR.COM)" -ne 1 ]; then
        fail "installed SCAN does not find the test signature: $(cat "$scratch/scan.out")"
    fi
    if [ "$(scan_file CLEAN.TXT)" -ne 0 ]; then
        fail "installed SCAN does not pass a clean file: $(cat "$scratch/scan.out")"
    fi
else
    skip "installed SCAN: clamscan is not installed"
fi

# Debian's clamd on the installed configuration, moved to a scratch socket
# and the test signature (and kept as this user): it must start, and SCAN
# must take it as a daemon to use and use it.
if [ -x /usr/sbin/clamd ] && [ -x /usr/bin/clamdscan ]; then
    daemon="$scratch/daemon"
    mkdir -p "$daemon/db"
    cp "$test_db" "$daemon/db/"
    sed -e "s#^LocalSocket .*#LocalSocket $daemon/clamd.ctl#" \
        -e "s#^DatabaseDirectory .*#DatabaseDirectory $daemon/db#" \
        -e '/^User /d' "$conf" >"$daemon/clamd.conf"
    /usr/sbin/clamd --config-file="$daemon/clamd.conf" >"$daemon/clamd.log" 2>&1 &
    clamd_pid=$!
    for _ in $(seq 1 300); do
        if [ -S "$daemon/clamd.ctl" ] || ! kill -0 "$clamd_pid" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if [ ! -S "$daemon/clamd.ctl" ]; then
        fail "clamd does not start on the installed clamd.conf: $(cat "$daemon/clamd.log")"
    else
        if ! grep -q 'Alerting of encrypted archives' "$daemon/clamd.log" ||
            ! grep -q 'exceed set maximums' "$daemon/clamd.log"; then
            fail "clamd does not report both alerts on: $(cat "$daemon/clamd.log")"
        fi
        daemon_scan() {
            local code=0
            (cd "$board" && env -u KROSCAN_CLAMAV_DB KROSCAN_CLAMD_CONF="$daemon/clamd.conf" \
                "$lib/SCAN" /NOMEM /NOPAUSE /NOBREAK "$1") >"$scratch/scan.out" 2>&1 || code=$?
            echo $code
        }
        if [ "$(daemon_scan EICAR.COM)" -ne 1 ]; then
            fail "SCAN through the board's clamd misses the test signature: $(cat "$scratch/scan.out")"
        fi
        if [ "$(daemon_scan CLEAN.TXT)" -ne 0 ]; then
            fail "SCAN through the board's clamd fails a clean file: $(cat "$scratch/scan.out")"
        fi
        # The finding is in clamd's own log: the daemon judged it, not clamscan.
        if ! grep -q 'EICAR.COM: .*FOUND' "$daemon/clamd.log"; then
            fail "SCAN did not use the board's clamd: $(cat "$daemon/clamd.log")"
        fi
    fi
    kill "$clamd_pid" 2>/dev/null || true
    wait "$clamd_pid" 2>/dev/null || true
    clamd_pid=""
else
    skip "the board's clamd: clamd or clamdscan is not installed"
fi

# --- the Debian package -------------------------------------------------------
if command -v dpkg-deb >/dev/null && [ -f "$build/CPackConfig.cmake" ]; then
    packages="$scratch/packages"
    if ! cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$scratch/cpack.log" 2>&1; then
        fail "cpack failed: $(cat "$scratch/cpack.log")"
    else
        version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
        arch=$(dpkg --print-architecture)
        deb="$packages/kro-scan_${version}_${arch}.deb"
        if [ ! -f "$deb" ]; then
            fail "no package named $(basename "$deb"): $(ls "$packages")"
        else
            dpkg-deb -x "$deb" "$scratch/unpacked"
            check_tree "$scratch/unpacked" "the package"
            depends=$(dpkg-deb -f "$deb" Depends)
            # The names alone, one a line, without their versions.
            names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
            for tool in arj unzip lhasa unar arc clamav libnettle8 libc6 libstdc++6; do
                if ! grep -qxF "$tool" <<<"$names"; then
                    fail "the package does not depend on $tool: $depends"
                fi
            done
            dpkg-deb -e "$deb" "$scratch/control"
            if [ "$(cat "$scratch/control/conffiles")" != /etc/kro-scan/clamd.conf ]; then
                fail "the package's conffiles: $(cat "$scratch/control/conffiles")"
            fi
            # No maintainer script enables the daemon or touches a board.
            for script in "$scratch/control"/*inst "$scratch/control"/*rm; do
                [ -e "$script" ] || continue
                if grep -v '^[[:space:]]*#' "$script" |
                    grep -qE 'systemctl +(enable|start|restart)|deb-systemd-helper +enable|deb-systemd-invoke +(start|restart)'; then
                    fail "$(basename "$script") enables or starts a service"
                fi
            done
            maintainer=$(dpkg-deb -f "$deb" Maintainer)
            if [[ ! "$maintainer" =~ ^[^\<@]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] ||
                [[ "$maintainer" =~ (root|localhost|example) ]]; then
                fail "the package's Maintainer is no team address: $maintainer"
            fi
            # Debian's own reading of the package: no error. The warnings and
            # notes it gives are shown.
            if command -v lintian >/dev/null; then
                lintian --pedantic "$deb" >"$scratch/lintian.out" 2>&1 || true
                grep -v '^running with root privileges' "$scratch/lintian.out" || true
                if grep -q '^E: ' "$scratch/lintian.out"; then
                    fail "lintian finds errors: $(grep '^E: ' "$scratch/lintian.out")"
                fi
            else
                skip "lintian: it is not installed"
            fi
            for program in usr/bin/kro-install usr/lib/kro-scan/kro-scan; do
                if file "$scratch/unpacked/$program" 2>/dev/null | grep -q 'not stripped'; then
                    fail "$program is not stripped in the package"
                fi
            done
        fi
    fi
else
    skip "the Debian package: dpkg-deb is not installed"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "installed layout: all checks passed"
