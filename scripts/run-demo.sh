#!/usr/bin/env bash
# Sets the machine up, builds the updater, creates a sample store installation
# (PDV and SERVER databases with an older structure and rows, and reference
# databases with the newest structure) under demo/root when it is absent, runs
# the updater on it as a store would, and prints its log.
#   scripts/run-demo.sh          update the sample installation
#   scripts/run-demo.sh --fresh  recreate the sample installation first
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "Building the updater..."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DATUALIZA_TESTS=OFF >/dev/null
# Only what the compiler has to say (an error) reaches the screen.
ninja -C build --quiet atualiza-banco

root="$PWD/demo/root"
[ "${1:-}" = "--fresh" ] && rm -rf "$root"
export ISC_USER="${ISC_USER:-SYSDBA}" ISC_PASSWORD="${ISC_PASSWORD:-plumtrees}"

make_db() {  # path script
  [ -f "$1" ] && return 0
  mkdir -p "$(dirname "$1")"
  { echo "SET SQL DIALECT 3;"
    echo "CREATE DATABASE '$1' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"
    cat "$2"
    echo "COMMIT;"; } | isql-fb -q -b >/dev/null
  echo "created $1"
}
make_db "$root/Vantriso/PDV/BD/DATPDV.fdb" samples/pdv_live.sql
make_db "$root/Vantriso/PDV/BD/Update/datpdvnovo.fdb" samples/pdv_reference.sql
make_db "$root/Vantriso/Server/BD/base.fdb" samples/server_live.sql
make_db "$root/Vantriso/Server/BD/Update/basenovo.fdb" samples/server_reference.sql

rm -f build/bin/logUpdate.txt
ATUALIZA_ROOT="$root" build/bin/atualiza-banco -s
echo "---- build/bin/logUpdate.txt"
cat build/bin/logUpdate.txt
