#!/usr/bin/env bash
# Sets the machine up, builds the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DATUALIZA_SANITIZE=ON -DATUALIZA_WERROR=ON >/dev/null
# Which Firebird engines the tests run on, and which were not found.
cat build-test/engines.txt
ninja -C build-test
# The embedded Firebird engine's threads make LeakSanitizer crash at exit.
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
# Every statement of the tests' databases waits for the disk by itself
# (forced writes); no test cuts the machine's power, only processes, whose
# writes the system keeps, so the tests run without those waits.
if [ -e /usr/lib/x86_64-linux-gnu/libeatmydata.so ]; then
  export LD_PRELOAD="libeatmydata.so${LD_PRELOAD:+ $LD_PRELOAD}"
fi
# Four at once on two cores: much of a test's time is spent waiting (each
# updater run waits a second before it starts, servers start and stop).
ctest --test-dir build-test -j4 --output-on-failure "$@"
