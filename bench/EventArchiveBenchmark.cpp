// The event archive's two costly steps beside the plainest code that does the
// same: a 300-event JSON-object batch built in the chunked builder against a
// std::string reserved once and appended to, and a 300-event "e" file loaded
// through the 2,048-byte buffer against reading it whole and splitting it
// with std::string_view. Each pair should stay within 1.5 of each other.
#include "bench/BenchmarkSupport.h"

#include "Runtime/Network/CloudWebService/DataBlock.h"
#include "Runtime/Network/CloudWebService/DataDispatcher.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace
{
using namespace CorvaEngine::CloudWebService;

constexpr int kEvents = 300;
// This names the block's folder on disk and is also the name passed to Load, so the file that is
// written and the file that is read stay the same one.
const char* const kBlockName = "170000000000001.00000000";

std::string EventText(int i)
{
    // The longest text, at i = 299, is about 125 characters, so it is never cut short. For i = 20
    // it holds ts 1700000020, room 3 and distance 60.25. The outer braces matter, because the
    // batch loop skips a text that lacks them.
    char text[256];
    std::snprintf(text, sizeof(text),
                  "{\"type\":\"custom.v1\",\"msg\":{\"ts\":%d,\"name\":\"echo_heard\",\"custom_params\":"
                  "{\"room\":%d,\"distance\":%d.25,\"wall\":\"north\"}}}",
                  1700000000 + i, i % 17, i * 3);
    return text;
}

// Holds the same 300 events twice, as records in a block for the batch pair and as lines in a file
// for the load pair.
struct EventFixture
{
    EventFixture()
    {
        // main does not create the file system, so the fixture does, and it keeps one that already
        // exists.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        folder = bench::MakeScratchFolder();
        std::filesystem::create_directories(folder + "/" + kBlockName);
        block.SetHeader(core::string("{\"session\":\"a1b2c3\",\"platform\":\"iPhone\",\"build\":\"1.0.4\"}"));
        std::string lines;
        for (int i = 0; i < kEvents; ++i)
        {
            texts.push_back(EventText(i));
            EventRecord* record = EventRecord::Create(core::string(texts.back().c_str()));
            block.AddEvent(record);
            // This drops the reference that Create returned. It has to follow AddEvent, since the
            // block's records are read long after this loop.
            record->Release();
            // The last line gets its newline too. The splitting loop takes only text that ends in
            // one, so without it event 299 would be lost.
            lines += texts.back() + "\n";
        }
        eventsPath = folder + "/" + kBlockName + "/e";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark can open it.
        std::ofstream(eventsPath, std::ios::binary) << lines;
    }
    ~EventFixture() { std::filesystem::remove_all(folder); }

    std::string folder;
    std::string eventsPath;
    std::vector<std::string> texts;
    DataBlock block;
};

EventFixture& Fixture()
{
    // Built at the first call, which comes after main has started the memory manager and ahead of
    // the caller's timed loop.
    static EventFixture fixture;
    return fixture;
}

void BM_BatchChunked(benchmark::State& state)
{
    EventFixture& fixture = Fixture();
    DispatchConfig config;
    for (auto _ : state)
    {
        // A new string per iteration, so allocating the body is part of the measured time, as it
        // is in the other half of the pair.
        core::string body;
        DataDispatcher::BuildBatchBody(fixture.block, DataDispatcher::kFormatJsonObject, 0, config, body);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_BatchChunked)->Unit(benchmark::kMicrosecond);

// The same body from the same records, with the same check of each text.
void BM_BatchStdString(benchmark::State& state)
{
    EventFixture& fixture = Fixture();
    const core::string& header = fixture.block.GetHeader();
    const dynamic_array<EventRecord*>& events = fixture.block.GetEvents();
    for (auto _ : state)
    {
        // The fixed pieces take 10, 11 and 2 characters, 23 in all, so 24 covers them. With one
        // comma allowed per record, the appends below never outgrow the reservation.
        size_t length = header.size() + 24;
        for (const EventRecord* record : events)
            length += record->GetText().size() + 1;
        std::string body;
        body.reserve(length);
        body += "{\"header\":";
        body.append(header.data(), header.size());
        body += ",\"events\":[";
        // A flag and not the loop index decides on the comma, so a skipped first record leaves no
        // comma at the front of the array.
        bool first = true;
        for (const EventRecord* record : events)
        {
            const core::string& text = record->GetText();
            // The empty test must come first, because the two index expressions need at least one
            // character.
            if (text.empty() || text[0] != '{' || text[text.size() - 1] != '}')
                continue;
            if (!first)
                body += ',';
            body.append(text.data(), text.size());
            first = false;
        }
        body += "]}";
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_BatchStdString)->Unit(benchmark::kMicrosecond);

void BM_LoadBuffered(benchmark::State& state)
{
    EventFixture& fixture = Fixture();
    char buffer[2048];
    DataBlock block;
    block.SetFolder(core::string(fixture.folder.c_str()));
    for (auto _ : state)
    {
        // The same block is loaded again in each iteration. A load that added to the earlier
        // events would count 600 the second time and end the run with the error.
        if (!block.Load(core::string(kBlockName), buffer, sizeof(buffer)) || block.GetEventCount() != kEvents)
        {
            state.SkipWithError("the block did not load whole");
            break;
        }
    }
}
BENCHMARK(BM_LoadBuffered)->Unit(benchmark::kMicrosecond);

void BM_LoadWholeAndSplit(benchmark::State& state)
{
    EventFixture& fixture = Fixture();
    for (auto _ : state)
    {
        core::string whole;
        FileEntry entry(fixture.eventsPath.c_str());
        if (!entry.ReadWholeFile(whole))
        {
            state.SkipWithError("the file could not be read");
            break;
        }
        dynamic_array<EventRecord*> events(kMemTempAlloc);
        std::string_view rest(whole.data(), whole.size());
        // end is both the newline's position and the line's length. With "ab" and "cd" on two
        // lines it is 2, the parser gets "ab", and three characters are removed. Once the last
        // newline is gone, find returns npos and the loop ends.
        for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n'))
        {
            if (EventRecord* record = DataBlock::ParseEventLine(rest.data(), end))
                events.push_back(record);
            rest.remove_prefix(end + 1);
        }
        benchmark::DoNotOptimize(events.data());
        // The array holds plain pointers, so without these releases each iteration would leave its
        // records behind.
        for (EventRecord* record : events)
            record->Release();
    }
}
BENCHMARK(BM_LoadWholeAndSplit)->Unit(benchmark::kMicrosecond);

void PrintRatios(const bench::RunTimes& times)
{
    const double chunked = times["BM_BatchChunked"];
    const double plain = times["BM_BatchStdString"];
    // A pair is printed when both times are above zero, which also keeps the division defined.
    if (chunked > 0.0 && plain > 0.0)
        std::printf("300-event batch, chunked builder / std::string: %.2f (at most 1.5; %.1f us vs %.1f us)\n",
                    chunked / plain, chunked, plain);
    const double buffered = times["BM_LoadBuffered"];
    const double whole = times["BM_LoadWholeAndSplit"];
    if (buffered > 0.0 && whole > 0.0)
        std::printf("300-event load, 2,048-byte buffer / whole file split: %.2f (at most 1.5; %.1f us vs %.1f us)\n",
                    buffered / whole, buffered, whole);
}
} // namespace

int main(int argc, char** argv)
{
    // Both calls come before RunBenchmarks, whose benchmarks build engine strings, records and
    // blocks.
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
