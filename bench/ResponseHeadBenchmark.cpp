// A response head of 500 and of 1,000 distinct short header lines, read the
// way a web request reads one: line by line through the connection's parser,
// made into the header text, then into the request's header list. Reading is
// linear in the head's size when the 1,000 lines take about twice as long as
// the 500.
#include "bench/BenchmarkSupport.h"

#include "Classes/Corva/WWWConnection.h"
#include "Runtime/Network/HeaderHelper.h"

#include <cstdio>
#include <string>

namespace
{
// Names of one length that differ in their last characters, as a server
// numbering its fields would send them: each comparison runs their length.
std::string MakeHead(int lines)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    char line[64];
    for (int i = 0; i < lines; ++i)
    {
        std::snprintf(line, sizeof(line), "X-Field-%05d: %d\r\n", i, i);
        head += line;
    }
    head += "\r\n";
    return head;
}

void BM_ReadHead(benchmark::State& state)
{
    const std::string head = MakeHead(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        const std::string text = CorvaWWWConnectionDelegate::HeaderTextFromHeadLines(head.data(), head.size());
        HeaderHelper headers;
        headers.ParseResponseHeaders(text);
        if (headers.GetCount() != static_cast<size_t>(state.range(0)) + 1)
        {
            state.SkipWithError("the head was not read whole");
            break;
        }
        benchmark::DoNotOptimize(headers.GetEntry(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadHead)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    const double thousand = times["BM_ReadHead/1000"];
    const double fiveHundred = times["BM_ReadHead/500"];
    if (thousand > 0.0 && fiveHundred > 0.0)
        std::printf("1,000 lines / 500 lines: %.2f (linear: about 2; %.0f us vs %.0f us)\n", thousand / fiveHundred,
                    thousand, fiveHundred);
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
