// The shell's web connections beside libcurl's easy interface, both against
// the same local server in the same run: a 100 MB body into a preallocated
// buffer (throughput ratio, target 0.9 or more) and 1,000 sequential small
// requests with 100-byte bodies (time per request, target 1.5x or less).
#include "bench/BenchmarkSupport.h"
#include "bench/WebBenchSupport.h"

#include "Classes/Corva/WWWConnection.h"
#include "Platform/Network/CurlGlobal.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/TestSupport/LocalHTTPServer.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr size_t kLargeSize = bench::kWebLargeSize;

LocalHTTPServer& Server()
{
    return bench::WebServer();
}

using Buffer = bench::WebBodyBuffer;

// Appends each piece of the body to the caller's buffer and remembers a failure. It holds only a
// reference, so the buffer must outlive it.
class CopyingReceiver : public WebConnectionReceiver
{
public:
    explicit CopyingReceiver(Buffer& buffer) : m_Buffer(buffer) {}
    void OnErrorStatus(int32_t, const char*) override {}
    void OnResponse(int32_t, int32_t, const char*) override {}
    void OnData(const void* bytes, uint32_t length, uint32_t) override { m_Buffer.Append(bytes, length); }
    void OnBodySent(uint64_t) override {}
    void OnFailure(int32_t, const char*) override { failed = true; }
    void OnEnded() override {}
    bool failed = false;

private:
    Buffer& m_Buffer;
};

// The receiver lives on this stack frame and its flag is read right after the release, so this
// relies on no callback arriving once the release has returned. A new connection object is made
// for every fetch, unlike the easy path, which keeps its handle.
void FetchThroughEntryPoints(const std::string& url, Buffer& buffer, benchmark::State& state)
{
    CopyingReceiver receiver(buffer);
    CorvaWWWConnectionDelegate* connection = CorvaWWWCreateConnection(&receiver, "GET", nullptr, url.c_str());
    CorvaWWWStartConnection(connection, nullptr, 0, true, 0);
    CorvaWWWReleaseConnection(connection);
    if (receiver.failed)
        state.SkipWithError("the connection failed");
}

// libcurl takes any return value other than the size it offered as a write error and ends the
// transfer, so the full size is returned even if Append had room for only part of it.
size_t WriteIntoBuffer(char* data, size_t size, size_t count, void* user)
{
    static_cast<Buffer*>(user)->Append(data, size * count);
    return size * count;
}

void FetchWithEasy(CURL* easy, const std::string& url, Buffer& buffer, benchmark::State& state)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteIntoBuffer);
    // This pointer comes back as the user argument of WriteIntoBuffer, which casts it to Buffer,
    // so the two types must stay in step.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer);
    if (curl_easy_perform(easy) != CURLE_OK)
        state.SkipWithError("the easy transfer failed");
}

// One fetch per iteration from the server's path, through the entry points
// or through one reused easy handle.
void RunEntryPoints(benchmark::State& state, const char* path)
{
    Buffer buffer;
    const std::string url = Server().URL(path);
    for (auto _ : state)
    {
        // Without the rewind, the second large fetch would find used at 104,857,600 and no room
        // left, and Append would copy nothing, making the run look faster than it is.
        buffer.used = 0;
        FetchThroughEntryPoints(url, buffer, state);
    }
}

void RunEasy(benchmark::State& state, const char* path)
{
    Buffer buffer;
    const std::string url = Server().URL(path);
    // Created outside the loop: an easy handle keeps its options and its connection cache between
    // transfers, so later iterations can profit from both.
    CURL* easy = curl_easy_init();
    for (auto _ : state)
    {
        buffer.used = 0;
        FetchWithEasy(easy, url, buffer, state);
    }
    curl_easy_cleanup(easy);
}

void BM_EntryPointsLarge(benchmark::State& state)
{
    RunEntryPoints(state, "/large");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeSize));
}
// UseRealTime measures by wall clock, which counts time spent waiting on the transfer. It also
// adds "/real_time" to the reported name, which PrintRatios uses as part of its key.
BENCHMARK(BM_EntryPointsLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EasyLarge(benchmark::State& state)
{
    RunEasy(state, "/large");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_EasyLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EntryPointsSmall(benchmark::State& state)
{
    RunEntryPoints(state, "/small");
}
// The fixed count becomes "/iterations:1000" in the reported name, so changing it means changing
// the keys in PrintRatios as well.
BENCHMARK(BM_EntryPointsSmall)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EasySmall(benchmark::State& state)
{
    RunEasy(state, "/small");
}
BENCHMARK(BM_EasySmall)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    // Time ratios: for the large body, easy time over ours is our throughput
    // relative to libcurl's.
    const double oursLarge = times["BM_EntryPointsLarge/real_time"];
    const double easyLarge = times["BM_EasyLarge/real_time"];
    // Both times must be above zero, which also keeps the division defined. With 50 ms for easy
    // and 40 ms for ours the ratio is 1.25, and higher is better.
    if (oursLarge > 0.0 && easyLarge > 0.0)
        std::printf("100 MB throughput, entry points / easy: %.2f (target 0.9 or more)\n", easyLarge / oursLarge);
    const double oursSmall = times["BM_EntryPointsSmall/iterations:1000/real_time"];
    const double easySmall = times["BM_EasySmall/iterations:1000/real_time"];
    // Here the ratio is turned round, so lower is better: 150 us for ours against 100 us for easy
    // prints 1.50x.
    if (oursSmall > 0.0 && easySmall > 0.0)
        std::printf("small request, entry points / easy: %.2fx (target 1.5x or less)\n", oursSmall / easySmall);
}
} // namespace

int main(int argc, char** argv)
{
    // libcurl reads the proxy variables from the environment, so they go before any transfer, and
    // before other threads exist that might read the environment during the change.
    bench::UnsetProxyVariables();
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    network::EnsureCurlGlobal();
    SetPrintfConsoleHook(&bench::DropConsoleText);
    Server();
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    // Runs after the last benchmark, with the result held back until the idle queue threads are
    // joined.
    corvawww::JoinIdleQueueThreads();
    return result;
}
