// Memory of Document::parse per byte of document, for the documents that cost the most per byte,
// under a short and a long source name. Counters: peak_per_byte (most bytes held at once while
// reading and holding the document), allocated_per_byte (all bytes asked for). Args: kind (index
// into json_documents::kKinds), size in MiB, source name length.

#include "heap_counter.h"
#include "json_documents.h"

#include <benchmark/benchmark.h>

#include <solvane/utils/json/Decoder.h>

#include <iterator>
#include <string>

namespace {

using solvane::utils::json::decoder::Document;

void parse(benchmark::State& state)
{
    const json_documents::Kind& kind = json_documents::kKinds[static_cast<std::size_t>(state.range(0))];
    const std::string text = kind.make(static_cast<std::size_t>(state.range(1)) * 1024 * 1024);
    const std::string source(static_cast<std::size_t>(state.range(2)), 'd');
    state.SetLabel(kind.name);
    std::size_t peak = 0;
    std::size_t allocated = 0;
    for (auto _ : state) {
        heap_counter::restart();
        const std::size_t before = heap_counter::inUse();
        {
            const Document document = Document::parse(text, source);
            benchmark::DoNotOptimize(document.root().kind());
        }
        peak = heap_counter::peak() - before;
        allocated = heap_counter::allocated();
    }
    const auto size = static_cast<double>(text.size());
    state.counters["peak_per_byte"] = static_cast<double>(peak) / size;
    state.counters["allocated_per_byte"] = static_cast<double>(allocated) / size;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void documents(benchmark::internal::Benchmark* benchmark)
{
    for (long kind = 0; kind < static_cast<long>(std::size(json_documents::kKinds)); ++kind) {
        for (const long size : {1L, 19L}) {
            for (const long sourceLength : {8L, 215L}) {
                benchmark->Args({kind, size, sourceLength});
            }
        }
    }
}

} // namespace

BENCHMARK(parse)->Apply(documents)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
