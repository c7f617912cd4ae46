// Adding objects to a collection and looking them up stay logarithmic per
// operation, up to structures of 100,000 objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/kinds/TblData.h"
#include "engine/model/Objs.h"

using namespace dbc;

namespace {

std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(n));
    // Scattered, so that additions land all over the sorted list.
    for (int i = 0; i < n; ++i) names.push_back("TABLE_" + std::to_string((i * 7919L) % n));
    return names;
}

void BM_AddObj(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto names = Names(n);
    for (auto _ : state) {
        // Only the additions are timed (and the first lookup, which puts the
        // pending additions into order); making the objects is not.
        state.PauseTiming();
        auto objs = std::make_unique<TObjs>();
        objs->SetDatabaseType(dbInterBase);
        std::vector<std::unique_ptr<TDbObj>> made;
        for (const std::string& name : names) {
            auto t = std::make_unique<TTblData>(objs.get());
            t->ObjName = name;
            made.push_back(std::move(t));
        }
        state.ResumeTiming();
        for (auto& t : made) objs->AddObj(t, true);
        benchmark::DoNotOptimize(objs->GetTable(names.front()));
        state.PauseTiming();
        objs.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

void BM_GetTable(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto names = Names(n);
    TObjs objs;
    objs.SetDatabaseType(dbInterBase);
    for (const std::string& name : names) {
        auto t = std::make_unique<TTblData>(&objs);
        t->ObjName = name;
        objs.AddObj(std::move(t));
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(objs.GetTable(names[i]));
        if (++i == names.size()) i = 0;
    }
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_AddObj)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_GetTable)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);

BENCHMARK_MAIN();
