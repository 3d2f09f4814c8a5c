#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ ccache pkg-config libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libssl-dev nlohmann-json3-dev libcpp-httplib-dev clang libclang-rt-14-dev
          chromium fonts-wqy-microhei libxlsxwriter-dev libzip-dev libcairo2-dev libpango1.0-dev libpoppler-glib-dev
          poppler-utils unzip postgresql libpq-dev iproute2 openssl)
# Reading workbooks back in the tests; its recommends (a Java runtime among them) are not needed.
lean=(libreoffice-calc-nogui)
missing=()
missing_lean=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for p in "${lean[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_lean+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]} ${missing_lean[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q || true
[ ${#missing[@]} -eq 0 ] || $sudo apt-get install -y -q "${missing[@]}"
[ ${#missing_lean[@]} -eq 0 ] || $sudo apt-get install -y -q --no-install-recommends "${missing_lean[@]}"
