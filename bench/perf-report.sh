#!/usr/bin/env bash
# The updater's cost next to isql's on a generated schema, as ratios, each pair
# measured alternately in one run (best of ROUNDS, default 3):
#
#   1. CPU of a run with nothing to change, against isql-fb -x of both databases;
#   2. its wall time, against both isql-fb -x one after the other;
#   3. its peak memory, and how time and memory grow to a schema twice as big
#      (with --growth);
#   4. a release (a column and an index on every table, 200 procedure bodies)
#      through the updater against isql-fb -i of the same script (and its
#      statements alone: the release less a --dry-run, which reads both
#      databases and compares them), and our export script through
#      isql-fb -i against isql's own -x script;
#   5. with --tables 10000, the same at that size.
#
#   bench/perf-report.sh [--tables N] [--growth] [--rounds R] [--cpus LIST]
#
# --cpus runs every measured command on those CPUs alone (taskset -c LIST):
# "--cpus 0,1" measures as on the two-core machines of the stores. On a
# machine of many cores the two reading threads of the updater often meet on
# a lock of the Firebird client and spend a third more CPU than on two.
#
# BUILD names the Release build folder (default build-rel); ATUALIZA_GEN_SCHEMA
# the schema generator when it is not beside the checkout. Run it on a quiet
# machine: every number is a ratio of two runs taken side by side, but both
# slow down with what else runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tables=1000
growth=0
rounds=3
cpus=""
while [[ $# -gt 0 ]]; do
    case "$1" in
        --tables) tables="$2"; shift 2 ;;
        --growth) growth=1; shift ;;
        --rounds) rounds="$2"; shift 2 ;;
        --cpus) cpus="$2"; shift 2 ;;
        *) echo "usage: $0 [--tables N] [--growth] [--rounds R] [--cpus LIST]" >&2; exit 3 ;;
    esac
done
build="${BUILD:-build-rel}"
tools="$root/../shared/tools"
generator="${ATUALIZA_GEN_SCHEMA:-$tools/gen_schema.py}"
[[ -f "$generator" ]] || { echo "no schema generator at $generator (set ATUALIZA_GEN_SCHEMA)" >&2; exit 2; }
command -v /usr/bin/time >/dev/null || { echo "needs GNU time (package time)" >&2; exit 2; }
export ISC_USER="${ISC_USER:-SYSDBA}" ISC_PASSWORD="${ISC_PASSWORD:-masterkey}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" atualiza-banco fbschema >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

create_db() {  # PATH SCRIPT
    { echo "CREATE DATABASE '$1' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"; cat "$2"; } |
        isql-fb -q -b >/dev/null
    # The creation leaves old versions of system-table rows behind; whoever
    # reads them first collects them. Swept now, neither side pays for that.
    gfix -sweep "$1"
}

# user+system seconds, wall seconds and peak KiB of a command, on one line.
measure() {
    local out="$work/time.$$"
    local pin=()
    [[ -n "$cpus" ]] && pin=(taskset -c "$cpus")
    /usr/bin/time -o "$out" -f "%U %S %e %M" "${pin[@]}" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.3f %.3f %d\n", $1 + $2, $3, $4 }' "$out"
}

# The best (lowest) of several measurements, field by field.
best() { sort -n -k"$1" | head -1; }

# An installation whose PDV live and reference databases are both the schema.
install_pdv() {  # DIR LIVE REFERENCE
    mkdir -p "$1/Vantriso/PDV/BD/Update"
    cp "$2" "$1/Vantriso/PDV/BD/DATPDV.fdb"
    cp "$3" "$1/Vantriso/PDV/BD/Update/datpdvnovo.fdb"
}

updater() {  # ROOT [ARGS]
    local r="$1"; shift
    cp "$build/bin/atualiza-banco" "$r/atualiza-banco"
    # The program's one-second pause before each database is not work: it is
    # left out, as isql has none (ATUALIZA_SLEEP_CAP_MS=1000 puts it back).
    ATUALIZA_ROOT="$r" ATUALIZA_SAFETY_COPY=0 ATUALIZA_SLEEP_CAP_MS="${ATUALIZA_SLEEP_CAP_MS:-0}" \
        "$r/atualiza-banco" -s "$@"
}

isql_both() {  # LIVE REFERENCE
    isql-fb -x "$1" >/dev/null && isql-fb -x "$2" >/dev/null
}

# Goals 1-3 at one size: prints "cpu wall peak" of the updater and of isql.
no_change() {  # TABLES
    local n="$1" dir="$work/n$1"
    mkdir -p "$dir"
    python3 "$generator" "$n" >"$dir/schema.sql"
    create_db "$dir/schema.fdb" "$dir/schema.sql"
    install_pdv "$dir/root" "$dir/schema.fdb" "$dir/schema.fdb"
    local ours="" theirs=""
    for _ in $(seq "$rounds"); do
        ours+="$(measure bash -c "$(declare -f updater); build='$build'; updater '$dir/root'")"$'\n'
        theirs+="$(measure bash -c "$(declare -f isql_both); isql_both '$dir/root/Vantriso/PDV/BD/DATPDV.fdb' '$dir/root/Vantriso/PDV/BD/Update/datpdvnovo.fdb'")"$'\n'
    done
    grep -q "< Exec SQL >" "$dir/root/logUpdate.txt" &&
        echo "warning: the no-change run of $n tables executed statements" >&2
    # CPU and wall each at their best, peak memory at its lowest.
    echo "$(printf %s "$ours" | best 1 | cut -d' ' -f1) $(printf %s "$ours" | best 2 | cut -d' ' -f2) $(printf %s "$ours" | best 3 | cut -d' ' -f3)" \
         "$(printf %s "$theirs" | best 1 | cut -d' ' -f1) $(printf %s "$theirs" | best 2 | cut -d' ' -f2) $(printf %s "$theirs" | best 3 | cut -d' ' -f3)"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

report_size() {  # TABLES
    read -r cpu wall peak icpu iwall ipeak < <(no_change "$1")
    printf '%-44s %10s %10s %8s\n' "no-change run, $1 tables" "updater" "isql -x" "ratio"
    printf '%-44s %10s %10s %8s   goal <= 0.6\n' "  1. CPU seconds (user+system)" "$cpu" "$icpu" "$(ratio "$cpu" "$icpu")"
    printf '%-44s %10s %10s %8s   goal <= 0.5\n' "  2. wall seconds (isql: both in turn)" "$wall" "$iwall" "$(ratio "$wall" "$iwall")"
    printf '%-44s %10s %10s %8s   goal <= 80 MiB\n' "  3. peak MiB" "$((peak / 1024))" "$((ipeak / 1024))" ""
    echo "$cpu $wall $peak" >"$work/size.$1"
}

# Goal 4: one release through the updater and through isql, on fresh copies
# of the same live database; both commit each statement (isql: AUTODDL).
release() {  # TABLES
    local n="$1" dir="$work/n$1"
    {
        for ((i = 0; i < n; i++)); do
            echo "ALTER TABLE T$i ADD EXTRA VARCHAR(40);"
            echo "CREATE INDEX IX_T${i}_EXTRA ON T$i (EXTRA);"
        done
        echo "SET TERM ^ ;"
        for ((i = 0; i < n && i < 200; i++)); do
            j=$(((i + 1) % n))
            cat <<EOF
ALTER PROCEDURE SP_T$i (P_ID INTEGER, P_QTY NUMERIC(12,3))
RETURNS (R_NAME VARCHAR(60), R_TOTAL NUMERIC(18,2))
AS
DECLARE VARIABLE V_PARENT INTEGER;
BEGIN
  SELECT NAME, TOTAL, PARENT_ID FROM T$i WHERE ID = :P_ID INTO :R_NAME, :R_TOTAL, :V_PARENT;
  IF (V_PARENT IS NOT NULL) THEN
    SELECT NAME FROM T$j WHERE ID = :V_PARENT INTO :R_NAME;
  R_TOTAL = COALESCE(R_TOTAL, 0);
  SUSPEND;
END^
EOF
        done
        echo "SET TERM ; ^"
    } >"$dir/release.sql"
    cp "$dir/schema.fdb" "$dir/reference.fdb"
    isql-fb -q -b "$dir/reference.fdb" -i "$dir/release.sql" >/dev/null
    gfix -sweep "$dir/reference.fdb"
    # The script the updater runs, written by a dry run.
    install_pdv "$dir/dry" "$dir/schema.fdb" "$dir/reference.fdb"
    updater "$dir/dry" --dry-run >/dev/null
    local script="$dir/dry/updatePDV.sql"
    local ours="" theirs="" reading=""
    for _ in $(seq "$rounds"); do
        rm -rf "$dir/apply"
        install_pdv "$dir/apply" "$dir/schema.fdb" "$dir/reference.fdb"
        ours+="$(measure bash -c "$(declare -f updater); build='$build'; updater '$dir/apply'")"$'\n'
        cp "$dir/schema.fdb" "$dir/isql.fdb"
        theirs+="$(measure isql-fb -q "$dir/isql.fdb" -i "$script")"$'\n'
        reading+="$(measure bash -c "$(declare -f updater); build='$build'; updater '$dir/dry' --dry-run")"$'\n'
    done
    local w1 w2 w3
    w1=$(printf %s "$ours" | best 2 | cut -d' ' -f2)
    w2=$(printf %s "$theirs" | best 2 | cut -d' ' -f2)
    w3=$(printf %s "$reading" | best 2 | cut -d' ' -f2)
    printf '%-44s %10s %10s %8s   goal <= 1.05\n' "  4. release, wall seconds (isql -i: same script)" "$w1" "$w2" "$(ratio "$w1" "$w2")"
    # What comes before the first statement (reading both databases and
    # comparing them, all of a --dry-run) is not isql's to do.
    local statements
    statements=$(awk -v a="$w1" -v b="$w3" 'BEGIN { printf "%.3f", a - b }')
    printf '%-44s %10s %10s %8s\n' "     its statements (less a --dry-run, $w3 s)" "$statements" "$w2" "$(ratio "$statements" "$w2")"

    # Our export script and isql's, each loaded into an empty database.
    "$build/bin/fbschema" export "$dir/schema.fdb" -o "$dir/ours.sql" >/dev/null
    isql-fb -x "$dir/schema.fdb" | grep -v "^CREATE DATABASE" >"$dir/theirs.sql"
    ours="" theirs=""
    for _ in $(seq "$rounds"); do
        for side in ours theirs; do
            rm -f "$dir/load.fdb"
            echo "CREATE DATABASE '$dir/load.fdb' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;" | isql-fb -q
            local m
            m=$(measure isql-fb -q "$dir/load.fdb" -i "$dir/$side.sql")
            if [[ $side == ours ]]; then ours+="$m"$'\n'; else theirs+="$m"$'\n'; fi
        done
    done
    w1=$(printf %s "$ours" | best 2 | cut -d' ' -f2)
    w2=$(printf %s "$theirs" | best 2 | cut -d' ' -f2)
    printf '%-44s %10s %10s %8s   goal <= 1.1\n' "  4. export loaded by isql -i, wall seconds" "$w1" "$w2" "$(ratio "$w1" "$w2")"
}

echo "Firebird: $(isql-fb -z </dev/null 2>&1 | head -1)   rounds: $rounds   $(nproc) cores${cpus:+, measured on CPUs $cpus}"
report_size "$tables"
release "$tables"
if [[ $growth -eq 1 ]]; then
    double=$((tables * 2))
    report_size "$double"
    read -r c1 w1 p1 <"$work/size.$tables"
    read -r c2 w2 p2 <"$work/size.$double"
    printf '%-44s %10s %10s %8s   goal <= 2.0\n' "  3. growth to $double tables (wall, memory)" \
        "$(ratio "$w2" "$w1")" "$(ratio "$p2" "$p1")" ""
fi
