// The game's JSON reader and writer (boxed managed trees) beside RapidJSON
// parsing into its DOM and writing it back, over the same level-like text of
// about 1 MB: nested objects, arrays of numbers, strings. Beside them, the
// reader's floor: the same tree made again from a parsed one, with no text
// to read (every string, box, dictionary and list of the result, each at the
// size the reader gives it). Prints the ratios at the end; a ratio far past
// 10 points at a quadratic path.

#include "bench/BenchmarkSupport.h"

#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/JsonWriter.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Rooms of walls, listeners with paths, emitters and texts, as level files hold.
std::string MakeLevelText(size_t targetSize)
{
    // The rooms array is left open here and closed after the loop, so the text is complete JSON
    // whatever number of rooms fits.
    std::string text = "{\"name\":\"Bench level\",\"version\":3,\"scale\":0.2,\"rooms\":[";
    unsigned seed = 12345;
    // A linear congruential generator whose unsigned state wraps modulo 2 to the 32nd. The low
    // eight bits are shifted out because they repeat with short periods. The first draw turns
    // 12345 into 3554416254 and yields 4438; results lie between 0 and 9999.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 10000; };
    // The size is tested between rooms, so the last room is written whole and the text ends a
    // little past the target.
    for (int room = 0; text.size() < targetSize; ++room)
    {
        if (room > 0)
            text += ',';
        // The doubled backslash puts a JSON escape into the text, not the letter itself. Readers
        // therefore have to decode an escape in each title, and the text stays plain ASCII, one
        // byte per character.
        text += "{\"id\":" + std::to_string(room) + ",\"title\":\"Room \\u00e9 " + std::to_string(room) +
                "\",\"dark\":" + (room % 3 == 0 ? "true" : "false") + ",\"walls\":[";
        for (int wall = 0; wall < 8; ++wall)
        {
            if (wall > 0)
                text += ',';
            // Positions are whole numbers while sizes carry a fraction, so the tree gets both
            // integer and double boxes. A draw of 4438 gives a width of 438.5.
            text += "{\"x\":" + std::to_string(next()) + ",\"y\":" + std::to_string(next()) +
                    ",\"w\":" + std::to_string(next() % 500) + ".5,\"h\":" + std::to_string(next() % 300) +
                    ".25,\"kind\":\"stone\"}";
        }
        text += "],\"path\":[";
        for (int point = 0; point < 16; ++point)
            text += (point > 0 ? "," : "") + std::to_string(next()) + "." + std::to_string(next() % 100);
        text += "],\"listener\":{\"speed\":1.75,\"hearing\":" + std::to_string(next() % 40) +
                ",\"patrol\":[1,2,3,4,5],\"name\":\"Listener\"},\"note\":null}";
    }
    return text + "]}";
}

const std::string& LevelText()
{
    // Built at the first call and shared from then on, so both libraries read identical bytes and
    // the throughput figures divide by the same size.
    static const std::string text = MakeLevelText(1 << 20);
    return text;
}

// Hands out a reference so that main can fill the pointer once the managed runtime is up. It is
// null before that, and the benchmarks read it without a test.
System::String*& ManagedText()
{
    static System::String* text = nullptr;
    return text;
}

void BM_GameJsonParse(benchmark::State& state)
{
    System::String* text = ManagedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(Game::JsonReader::Parse(text));
    // Counts the bytes of the source text, not the two-byte characters of the managed string, so
    // the rate compares directly with RapidJSON's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LevelText().size()));
}
BENCHMARK(BM_GameJsonParse)->Unit(benchmark::kMillisecond);

// The tree of the reader's result made again: what any reader that hands
// back this tree allocates and fills.
System::Object* CopyTree(System::Object* value)
{
    if (value == nullptr)
        return nullptr;
    // Classes are compared by identity, which works because the reader's tree is made of exactly
    // these types. A new value type in the reader needs its own branch here, or it falls through
    // to the last line and is read as a boxed bool.
    const Nakri::ClassInfo* klass = value->GetClass();
    if (klass == System::String::StaticClass())
    {
        const auto* text = static_cast<const System::String*>(value);
        return System::String::NewUtf16(text->GetChars(), text->GetLength());
    }
    if (klass == Game::JsonDictionary::StaticClass())
    {
        auto* dictionary = static_cast<Game::JsonDictionary*>(value);
        Game::JsonDictionary* copy = Game::JsonDictionary::New(dictionary->Count());
        System::Collections::Generic::KeyValuePair<System::String*, System::Object*> pair;
        // Walks the entry slots instead of the count, since GetEntry can report a slot as holding
        // nothing. Keys are copied as well as values: the reader makes those strings too, so
        // leaving them shared would set the floor too low.
        for (int32_t i = 0; i < dictionary->EntryCount(); ++i)
            if (dictionary->GetEntry(i, &pair))
                copy->Set(static_cast<System::String*>(CopyTree(pair.key)), CopyTree(pair.value));
        return copy;
    }
    if (klass == Game::JsonList::StaticClass())
    {
        auto* list = static_cast<Game::JsonList*>(value);
        // Sized by capacity, not count, so the spare room at the end of the reader's list is
        // allocated here too.
        Game::JsonList* copy = Game::JsonList::New(list->Capacity());
        for (int32_t i = 0; i < list->Count(); ++i)
            copy->Add(CopyTree((*list)[i]));
        return copy;
    }
    if (klass == Nakri::ClassOf<int64_t>::Get())
        return Nakri::Box<int64_t>::New(static_cast<Nakri::Box<int64_t>*>(value)->GetValue());
    if (klass == Nakri::ClassOf<double>::Get())
        return Nakri::Box<double>::New(static_cast<Nakri::Box<double>*>(value)->GetValue());
    return Nakri::Box<bool>::New(static_cast<Nakri::Box<bool>*>(value)->GetValue());
}

void BM_GameJsonTreeAlone(benchmark::State& state)
{
    // Parsed once outside the loop; the timed part walks this tree and allocates the copy, and no
    // text is touched.
    System::Object* tree = Game::JsonReader::Parse(ManagedText());
    for (auto _ : state)
        benchmark::DoNotOptimize(CopyTree(tree));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LevelText().size()));
}
BENCHMARK(BM_GameJsonTreeAlone)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state)
{
    const std::string& text = LevelText();
    for (auto _ : state)
    {
        // Made inside the loop so that allocating and freeing the DOM belongs to the measured
        // time. Parsing from a pointer and a size leaves the source text unchanged, so each round
        // reads the same input.
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_GameJsonWrite(benchmark::State& state)
{
    System::Object* tree = Game::JsonReader::Parse(ManagedText());
    for (auto _ : state)
        benchmark::DoNotOptimize(Game::JsonWriter::Serialize(tree));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LevelText().size()));
}
BENCHMARK(BM_GameJsonWrite)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state)
{
    rapidjson::Document document;
    document.Parse(LevelText().data(), LevelText().size());
    for (auto _ : state)
    {
        // A fresh buffer per round makes RapidJSON pay for growing its output each time, rather
        // than reusing the memory of the round before.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LevelText().size()));
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

void PrintRatios(const bench::RunTimes& times)
{
    std::printf("\nratios to RapidJSON over %zu bytes (target: the reader <= 2, the writer within 10x)\n",
                LevelText().size());
    // The names must match the registered ones exactly. Setting a unit does not alter a
    // benchmark's name, so the function names serve as they are.
    bench::PrintRatio(times, "JsonReader.Parse / rapidjson Parse", "BM_GameJsonParse", "BM_RapidJsonParse");
    bench::PrintRatio(times, "its tree made alone / rapidjson Parse", "BM_GameJsonTreeAlone", "BM_RapidJsonParse");
    bench::PrintRatio(times, "JsonWriter.Serialize / rapidjson Writer", "BM_GameJsonWrite", "BM_RapidJsonWrite");
}
} // namespace

int main(int argc, char** argv)
{
    const char* arguments[] = {""};
    Nakri::SetCommandLineArguments(1, arguments);
    if (!Nakri::Initialize("Nakri Root Domain"))
        return 1;
    // Has to follow Nakri::Initialize, as it creates a managed object, and come before the parse
    // below and the benchmarks, which all take this string.
    ManagedText() = System::String::New(LevelText().c_str(), LevelText().size());
    // Both sides must read the whole text, or the figures compare nothing.
    rapidjson::Document document;
    document.Parse(LevelText().data(), LevelText().size());
    System::String* written = Game::JsonWriter::Serialize(Game::JsonReader::Parse(ManagedText()));
    // Half the length is a loose lower bound: the writer may spell escapes and numbers more
    // briefly than the source, but a tree cut off early would fall below it. For a text of
    // 1,048,576 bytes the limit would be 524,288 characters.
    if (document.HasParseError() || !document.IsObject() || written->GetLength() < int32_t(LevelText().size()) / 2)
    {
        std::fprintf(stderr, "the level text did not read whole\n");
        return 1;
    }
    std::printf("level text: %zu bytes, written back: %d characters\n", LevelText().size(), written->GetLength());
    bench::RatioReporter reporter(PrintRatios);
    return bench::RunBenchmarks(argc, argv, &reporter);
}
