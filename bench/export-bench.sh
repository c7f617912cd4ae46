#!/usr/bin/env bash
# Metadata script of a large schema: time and peak memory of writing it
# (fbschema export next to isql -x) and of reading and running it (isql -i
# next to fbschema load of the same script and of isql's), each on the same database.
#
#   bench/export-bench.sh [TABLES]        (default 1000)
#
# ATUALIZA_GEN_SCHEMA names the schema generator when it is not beside the
# checkout; BUILD the Release build folder (default build-rel).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tables="${1:-1000}"
build="${BUILD:-build-rel}"
generator="${ATUALIZA_GEN_SCHEMA:-$root/../shared/tools/gen_schema.py}"
[[ -f "$generator" ]] || { echo "no schema generator at $generator (set ATUALIZA_GEN_SCHEMA)" >&2; exit 2; }
export ISC_USER="${ISC_USER:-SYSDBA}" ISC_PASSWORD="${ISC_PASSWORD:-masterkey}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 fbschema >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An empty database like the generated one: isql connects to it and runs a
# script without CREATE DATABASE.
empty_db() {
    echo "CREATE DATABASE '$1' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;" | isql-fb -q
}

# measure NAME COMMAND...: one line of elapsed seconds and peak resident
# memory; the command's own output goes to $work/NAME.out.
printf '%-28s %10s %12s\n' "step" "seconds" "peak MB"
measure() {
    local name=$1
    shift
    /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
        echo "$name failed:" >&2
        tail -20 "$work/$name.err" >&2
        exit 1
    }
    local secs kb
    secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/$name.time")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
    printf '%-28s %10.2f %12.1f\n' "$name" "$secs" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')"
}

python3 "$generator" "$tables" >"$work/schema.sql"
empty_db "$work/source.fdb"
isql-fb -q -b -i "$work/schema.sql" "$work/source.fdb"

# --- write ---
measure "fbschema export" "$build/bin/fbschema" export "$work/source.fdb" -o "$work/export.sql" --quiet
measure "isql-fb -x" isql-fb -x "$work/source.fdb"

# --- read ---
empty_db "$work/isql-i.fdb"
measure "isql-fb -i (our script)" isql-fb -q -b -i "$work/export.sql" "$work/isql-i.fdb"
# The script reader and the executor: the same script, and isql's own.
cp "$work/isql-fb -x.out" "$work/isql-x.sql"
for script in export isql-x; do
    empty_db "$work/load-$script.fdb"
    measure "fbschema load ($script)" "$build/bin/fbschema" load "$work/$script.sql" "$work/load-$script.fdb" --quiet
done

# The rebuilt databases have the structure of the source.
for rebuilt in isql-i load-export load-isql-x; do
    diff <(isql-fb -x "$work/source.fdb" | sed 1,/CREATE\ DATABASE/d | sort) \
         <(isql-fb -x "$work/$rebuilt.fdb" | sed 1,/CREATE\ DATABASE/d | sort) >/dev/null ||
        echo "warning: the database rebuilt by $rebuilt reads differently" >&2
done
echo "$tables tables; script $(wc -c <"$work/export.sql") bytes, isql -x $(wc -c <"$work/isql-fb -x.out") bytes"
