// Web requests beside libcurl's easy interface, both against the same local
// server in the same run: a 100 MB body into a buffer handler, the length
// declared (throughput ratio, target 0.9 or more; also with the handler's
// reserve bound raised to that length), and 1,000 sequential
// small requests, the benchmark thread pumping the main-thread callbacks
// (time per request, target 2x or less).
#include "bench/BenchmarkSupport.h"
#include "bench/WebBenchSupport.h"

#include "Classes/Corva/WWWConnection.h"
#include "Platform/Network/BriefSpin.h"
#include "Platform/Network/Condition.h"
#include "Platform/Network/CurlGlobal.h"
#include "Runtime/Network/CorvaWebRequest.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/TestSupport/LocalHTTPServer.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr size_t kLargeSize = bench::kWebLargeSize;
constexpr size_t kSmallSize = bench::kWebSmallSize;

LocalHTTPServer& Server()
{
    return bench::WebServer();
}

// A buffer handler that tells the benchmark thread when the request's
// Finish step has handled it, so that the thread waits instead of polling.
class SignallingBuffer : public DownloadHandlerBuffer
{
public:
    void CompleteContent() override
    {
        DownloadHandlerBuffer::CompleteContent();
        finished.Signal();
    }
    void OnError() override { finished.Signal(); }

    network::Condition finished;
};

// A frame at 60 Hz: the longest the benchmark thread goes without draining
// the main-thread callbacks.
constexpr auto kFrame = std::chrono::milliseconds(16);

// One request into a fresh buffer handler, pumped to its end as a frame
// loop would. Within the first frame the thread drains and yields, as a
// busy frame loop does (a small request ends there); a longer request (the
// large body) leaves the processors to the transfer: the thread waits for
// the handler's end or the next frame's drain.
void FetchThroughRequest(const core::string& url, size_t expected, benchmark::State& state)
{
    CorvaWebRequest* request = GetWebRequestManager()->CreateRequest();
    request->SetURL(url);
    SignallingBuffer* buffer = CORVA_NEW(SignallingBuffer, kMemWebRequest)();
    request->SetDownloadHandler(buffer);
    request->Begin();
    const auto firstFrameEnd = std::chrono::steady_clock::now() + kFrame;
    while (!request->IsDone())
    {
        RunMainThreadCallbacks();
        if (std::chrono::steady_clock::now() < firstFrameEnd)
            std::this_thread::yield();
        else if (buffer->finished.WaitFor(std::chrono::duration<double>(kFrame).count()))
            network::SpinBriefly([&] { return request->IsDone(); });
    }
    if (request->GetState() != CorvaWebRequest::kStateDone || buffer->GetDataLength() != expected)
        state.SkipWithError("the request failed");
    buffer->Release();
    request->Release();
}

using Buffer = bench::WebBodyBuffer;

size_t WriteIntoBuffer(char* data, size_t size, size_t count, void* user)
{
    static_cast<Buffer*>(user)->Append(data, size * count);
    return size * count;
}

void RunRequests(benchmark::State& state, const char* path, size_t expected)
{
    const core::string url(Server().URL(path).c_str(), kMemWebRequest);
    for (auto _ : state)
        FetchThroughRequest(url, expected, state);
}

void RunEasy(benchmark::State& state, const char* path)
{
    Buffer buffer;
    const std::string url = Server().URL(path);
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteIntoBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer);
    for (auto _ : state)
    {
        buffer.used = 0;
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("the easy transfer failed");
    }
    curl_easy_cleanup(easy);
}

void BM_RequestLarge(benchmark::State& state)
{
    RunRequests(state, "/large", kLargeSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_RequestLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the reserve bound raised to the declared length: what the
// growth past the default bound costs.
void BM_RequestLargeWholeReserve(benchmark::State& state)
{
    const uint64_t bound = DownloadHandlerBuffer::GetReserveLimit();
    DownloadHandlerBuffer::SetReserveLimit(kLargeSize);
    RunRequests(state, "/large", kLargeSize);
    DownloadHandlerBuffer::SetReserveLimit(bound);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_RequestLargeWholeReserve)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EasyLarge(benchmark::State& state)
{
    RunEasy(state, "/large");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_EasyLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestSmall(benchmark::State& state)
{
    RunRequests(state, "/small", kSmallSize);
}
BENCHMARK(BM_RequestSmall)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EasySmall(benchmark::State& state)
{
    RunEasy(state, "/small");
}
BENCHMARK(BM_EasySmall)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void PrintRatios(const bench::RunTimes& times)
{
    // For the large body, easy time over ours is our throughput relative to
    // libcurl's.
    const double oursLarge = times["BM_RequestLarge/real_time"];
    const double easyLarge = times["BM_EasyLarge/real_time"];
    if (oursLarge > 0.0 && easyLarge > 0.0)
        std::printf("100 MB throughput, request / easy: %.2f (target 0.9 or more)\n", easyLarge / oursLarge);
    const double wholeLarge = times["BM_RequestLargeWholeReserve/real_time"];
    if (wholeLarge > 0.0 && easyLarge > 0.0)
        std::printf("100 MB throughput, whole length reserved, request / easy: %.2f\n", easyLarge / wholeLarge);
    const double oursSmall = times["BM_RequestSmall/iterations:1000/real_time"];
    const double easySmall = times["BM_EasySmall/iterations:1000/real_time"];
    if (oursSmall > 0.0 && easySmall > 0.0)
        std::printf("small request, request / easy: %.2fx, %.0f us per request (target 2x or less)\n",
                    oursSmall / easySmall, oursSmall);
}
} // namespace

int main(int argc, char** argv)
{
    bench::UnsetProxyVariables();
    bench::StartObjectModel();
    network::EnsureCurlGlobal();
    SetPrintfConsoleHook(&bench::DropConsoleText);
    CreateJobQueue("Corva Job System", "Worker Thread", -1);
    CreateBackgroundJobQueue();
    GetWebRequestManager()->InitializeEngine();
    Server();
    bench::RatioReporter reporter(PrintRatios);
    const int result = bench::RunBenchmarks(argc, argv, &reporter);
    GetWebRequestManager()->CleanupEngine();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
    corvawww::JoinIdleQueueThreads();
    return result;
}
