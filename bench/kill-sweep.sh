#!/usr/bin/env bash
# The long kill sweep: kills the updater at every line of its log in turn
# (or at ATUALIZA_KILL_POINTS spread points), reruns it each time and checks
# that the store reaches the reference with its rows intact. The test build
# runs a short sweep; this one takes about a quarter of an hour.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-rel test_killsweep atualiza-banco
export ATUALIZA_KILL_POINTS="${ATUALIZA_KILL_POINTS:-all}"
exec build-rel/bin/test_killsweep "$@"
