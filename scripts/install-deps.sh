#!/usr/bin/env bash
# Installs from Debian's packages whatever the build, the tests and the tool
# adapters need and the machine lacks. apt-get update runs once, and only
# when something is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config libgtest-dev libgmock-dev clang-format dpkg-dev nettle-dev
    clang libclang-rt-14-dev tmux lintian
    arj zip unzip lhasa arc unar clamav clamav-daemon clamdscan
    # Only the tests: the other readers a caller may have, for a second
    # opinion on every crafted upload (7-Zip opens archives anywhere in a file,
    # and reads the self-extractors PKZIP rewrites).
    p7zip-full libarchive-tools busybox
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
