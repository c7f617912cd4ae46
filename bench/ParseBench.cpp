// Body parsing: 5,000 procedure bodies of 20 to 200 lines over a structure of
// 50 tables, each read into its links as the extraction reads them. The time
// per MB of PSQL must not grow with the size of the bodies: the bands of short
// and long bodies report it side by side with the whole mix.

#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/kinds/ExcData.h"
#include "engine/kinds/GnrData.h"
#include "engine/model/Objs.h"
#include "engine/parse/IbParser.h"
#include "tests/support/ModelBuilder.h"

using namespace dbc;

namespace {

constexpr int kTables = 50;
constexpr int kBodies = 5000;

const char* const kColumns[] = {"ID INTEGER",   "NAME VARCHAR(60)",  "PRICE NUMERIC(15,2)", "QTY NUMERIC(12,3)",
                                "CODE VARCHAR(20)", "PARENT_ID INTEGER", "CREATED TIMESTAMP",   "ACTIVE CHAR(1)"};

// Wraps the index, so callers may pass i + 1 to i + 3 without a range check: with 50 tables, T(52)
// is "T2".
std::string T(int i) { return "T" + std::to_string(i % kTables); }

// One statement of everyday PSQL, one to six lines, over table i.
std::string Statement(std::mt19937& rnd, int& lines) {
    // Two draws per statement, the table first and then the shape. They stand in separate
    // statements so that their order is fixed and a given seed yields the same text.
    const int i = static_cast<int>(rnd() % kTables);
    switch (rnd() % 8) {
        case 0:
            // The caller's tally grows by the number of line ends in the returned text. A case
            // whose text changes must change its count too, or bodies miss their target length.
            lines += 1;
            return "  SELECT NAME, PRICE * QTY FROM " + T(i) + " WHERE ID = :P_ID INTO :V_NAME, :V_TOTAL;\r\n";
        case 1:
            lines += 4;
            return "  FOR SELECT A.ID, COALESCE(A.NAME, B.NAME), CASE WHEN A.QTY > 0 THEN 'S' ELSE 'N' END\r\n"
                   "      FROM " + T(i) + " A LEFT JOIN " + T(i + 1) + " B ON B.ID = A.PARENT_ID\r\n"
                   "      WHERE A.ACTIVE = 'S' AND A.CREATED > CURRENT_DATE - 30 INTO :V_ID, :V_NAME, :V_FLAG\r\n"
                   "  DO SUSPEND;\r\n";
        case 2:
            lines += 1;
            return "  UPDATE " + T(i) + " SET QTY = QTY + :P_QTY, CODE = UPPER(TRIM(CODE)) WHERE ID = :V_ID;\r\n";
        case 3:
            lines += 2;
            return "  INSERT INTO " + T(i) + " (ID, NAME, PRICE, QTY)\r\n"
                   "  VALUES (GEN_ID(GEN_" + T(i) + ", 1), SUBSTRING(:V_NAME FROM 1 FOR 20), 0, :P_QTY);\r\n";
        case 4:
            lines += 2;
            return "  IF (V_TOTAL IS NULL OR V_TOTAL < 0) THEN\r\n"
                   "    EXCEPTION E_ERR 'invalid total ' || :V_ID;\r\n";
        case 5:
            lines += 3;
            return "  SELECT COUNT(*) FROM " + T(i) + " X WHERE EXISTS (\r\n"
                   "    SELECT 1 FROM " + T(i + 2) + " Y WHERE Y.PARENT_ID = X.ID AND Y.PRICE > X.PRICE)\r\n"
                   "  INTO :V_ID;\r\n";
        case 6:
            lines += 1;
            // SP_0 to SP_49 exist with two inputs and two outputs, which is the shape this call
            // uses.
            return "  EXECUTE PROCEDURE SP_" + std::to_string(i) + " :V_ID, 1 RETURNING_VALUES :V_NAME, :V_TOTAL;\r\n";
        default:
            lines += 6;
            return "  /* running totals by parent */\r\n"
                   "  FOR WITH S AS (SELECT PARENT_ID, SUM(PRICE) AS P FROM " + T(i) + " GROUP BY PARENT_ID)\r\n"
                   "      SELECT S.P, T.NAME FROM S JOIN " + T(i + 3) + " T ON T.ID = S.PARENT_ID\r\n"
                   "      INTO :V_TOTAL, :V_NAME\r\n"
                   "  DO\r\n"
                   "    V_FLAG = IIF(V_TOTAL > 100, 'S', 'N');\r\n";
    }
}

// Adds whole statements until the target is reached, so a body may run past it by up to five
// lines: at 19 of 20 lines, a six-line statement ends it at 25.
std::string Body(std::mt19937& rnd, int minLines, int maxLines) {
    // The target includes both bounds: 20 and 40 give a modulus of 21 and targets from 20 to 40.
    // maxLines must not be below minLines; one below would make the modulus zero.
    const int target = minLines + static_cast<int>(rnd() % static_cast<unsigned>(maxLines - minLines + 1));
    std::string b =
        "DECLARE VARIABLE V_ID INTEGER;\r\nDECLARE VARIABLE V_NAME VARCHAR(60);\r\n"
        "DECLARE VARIABLE V_TOTAL NUMERIC(18,2);\r\nDECLARE VARIABLE V_FLAG CHAR(1);\r\nBEGIN\r\n";
    // Four declarations, BEGIN and the closing END are counted up front.
    int lines = 6;
    while (lines < target) b += Statement(rnd, lines);
    return b + "END";
}

// A complete input for one round: first the objects that statements refer to, then the bodies to
// parse. The pointers in bodies are plain ones that this struct never frees.
struct Structure {
    testsupport::ModelFixture fx;
    std::vector<TDbObj*> bodies;
    size_t bytes = 0;
    TCustomObjs& objs() { return fx.Master(); }

    Structure(int minLines, int maxLines) {
        const std::vector<std::string> columns(std::begin(kColumns), std::end(kColumns));
        // One table, procedure and generator for every index a statement can draw, so their names
        // resolve whichever index comes up.
        for (int t = 0; t < kTables; ++t) {
            fx.Table(objs(), T(t), columns);
            fx.Procedure(objs(), "SP_" + std::to_string(t), "BEGIN SUSPEND; END", {"A INTEGER", "B INTEGER"},
                         {"R_NAME VARCHAR(60)", "R_TOTAL NUMERIC(18,2)"});
            auto g = std::make_unique<TGnrData>(&objs());
            g->ObjName = "GEN_" + T(t);
            objs().AddObj(std::move(g));
        }
        auto e = std::make_unique<TExcData>(&objs());
        e->ObjName = "E_ERR";
        objs().AddObj(std::move(e));
        // The fixed seed makes every structure with the same bounds hold the same bodies, which
        // keeps rounds and runs comparable.
        std::mt19937 rnd(12345);
        for (int i = 0; i < kBodies; ++i) {
            const std::string body = Body(rnd, minLines, maxLines);
            // Counts the benchmark bodies only; the short SP_ bodies are not in the list that gets
            // parsed.
            bytes += body.size();
            bodies.push_back(fx.Procedure(objs(), "P_BENCH_" + std::to_string(i), body));
        }
    }
};

void ParseBodies(benchmark::State& state) {
    // Each round reads a structure whose bodies have no links yet.
    std::unique_ptr<Structure> s;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The old structure goes before the new one is built. Assignment alone would build the new
        // one first and hold both in memory for a while.
        s.reset();
        s = std::make_unique<Structure>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        bytes = s->bytes;
        state.ResumeTiming();
        // Created inside the loop, so the parser is gone before the next round releases the
        // structure it points to. Its setup counts towards the measured time.
        TIbExParser parser(nullptr);
        parser.Objs = &s->objs();
        parser.IBServerOptions().SQLDialect = 3;
        // Messages are dropped here; failure is read from the message manager after the round.
        parser.OnErrorMessage = [](TObject*, const std::string&) {};
        for (TDbObj* b : s->bodies) parser.ParseObjBody(b);
        if (parser.MsgManager()->IsErr()) state.SkipWithError("a body did not parse");
    }
    // The size comes from the last round, but it holds for each of them because the bodies repeat,
    // so multiplying by the iterations gives the total.
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["MB"] = mb;
    // The rate is MB per second and the inversion turns it into seconds per MB: 200 MB in 4
    // seconds is 50, reported as 0.02.
    state.counters["s_per_MB"] =
        benchmark::Counter(mb * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(ParseBodies)->Args({20, 200})->Args({20, 40})->Args({180, 200})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
