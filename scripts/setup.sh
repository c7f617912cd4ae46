#!/usr/bin/env bash
# Installs what the project needs on Debian 12, only when something is missing.
set -euo pipefail

packages=(g++ cmake ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
          firebird3.0-server-core firebird3.0-server firebird3.0-utils firebird-dev libfbclient2 firebird3.0-examples python3 time eatmydata
          # What the Firebird 2.5, 4.0 and 5.0 builds of the tests need at run time (tests/engines.cmake).
          libtomcrypt1 libtommath1 libicu72 libedit2 libncurses6 libre2-9 zlib1g libgmp10 libbsd0)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
