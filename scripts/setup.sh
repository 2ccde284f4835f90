#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine (as root),
# plus any further packages named as arguments (the benchmark and fuzzing set-ups).
set -euo pipefail
pkgs=(cmake ninja-build g++ binutils libgtest-dev libgmock-dev espeak-ng
      g++-arm-linux-gnueabihf binutils-arm-linux-gnueabihf qemu-user-static
      busybox  # the cross-module media sandbox (its TFTP client)
      fusefat dosfstools  # the sandbox's FAT stick (a FAT image through FUSE)
      libcap2-bin)  # capsh: the link tool's real-time test without CAP_SYS_NICE
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
