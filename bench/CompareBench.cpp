// Comparing two structures of 1,000 tables of 20 columns with 2,000 indices and
// 2,000 constraints each, one side slightly changed.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/ModelBuilder.h"

using namespace dbc;
using testsupport::ModelFixture;

namespace {

// Both sides get the same table, index and constraint names, so they differ only where master is
// tested: 100 widened columns, 20 added ones and 40 indices.
void BuildSide(ModelFixture& fx, TCustomObjs& objs, bool master) {
    for (int t = 0; t < 1000; ++t) {
        const std::string table = "T" + std::to_string(t);
        std::vector<std::string> cols;
        for (int c = 0; c < 20; ++c) {
            // C0 is NOT NULL because the primary key uses it; C3, C6 and so on to C18 are text,
            // the rest numeric.
            std::string type = c == 0 ? "INTEGER NOT NULL" : c % 3 == 0 ? "VARCHAR(40)" : "NUMERIC(15,2)";
            // The master widens a column in every tenth table and adds one in every fiftieth.
            if (master && t % 10 == 0 && c == 3) type = "VARCHAR(60)";
            cols.push_back("C" + std::to_string(c) + " " + type);
        }
        if (master && t % 50 == 0) cols.push_back("EXTRA INTEGER");
        fx.Table(objs, table, cols);
        fx.Index(objs, "IX_" + table + "_A", table, {"C1"});
        fx.Index(objs, "IX_" + table + "_B", table, {"C2", "C3"}, master && t % 25 == 0);
        fx.Constraint(objs, ctPKey, "PK_" + table, table, {"C0"});
        // T0 has no table before it to reference, so a unique constraint keeps its count at two.
        if (t > 0) fx.Constraint(objs, ctFKey, "FK_" + table, table, {"C4"}, "T" + std::to_string(t - 1), {"C0"});
        else fx.Constraint(objs, ctUnique, "UQ_" + table, table, {"C5"});
    }
}

void BM_CompareDatabases(benchmark::State& state) {
    ModelFixture fx;
    BuildSide(fx, fx.Master(), true);
    BuildSide(fx, fx.Target(), false);
    // Both sides are built and linked before the loop, so the timing covers the comparison alone.
    fx.Link();
    for (auto _ : state) {
        fx.Comparer().CompareDatabases();
        benchmark::DoNotOptimize(fx.Exec().StatementsCount());
    }
    // Read once after the loop: the count as the last comparison left it.
    state.counters["statements"] = fx.Exec().StatementsCount();
}

}  // namespace

BENCHMARK(BM_CompareDatabases)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
