#pragma once

// What the benchmark programs share: the ratio printing after a run, a
// scratch folder, the object model's start-up and the usual main.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/Threads/Thread.h"

#include "Platform/ManagedRuntime/Image.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
// Each benchmark's time per iteration in its own unit, keyed by its name
// without the repetition count ("BM_Read/256", "glibc/real_time/threads:4"),
// so that the mean of repetitions stands for the benchmark.
class RunTimes
{
public:
    void Record(const std::vector<benchmark::BenchmarkReporter::Run>& runs)
    {
        for (const benchmark::BenchmarkReporter::Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            if (run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration && run.aggregate_name != "mean")
                continue;
            benchmark::BenchmarkName name = run.run_name;
            name.repetitions.clear();
            m_Times[name.str()] = run.GetAdjustedRealTime();
        }
    }

    // 0 for a benchmark that did not run (filtered out or failed).
    double operator[](const std::string& name) const
    {
        const auto found = m_Times.find(name);
        return found != m_Times.end() ? found->second : 0.0;
    }

private:
    std::map<std::string, double> m_Times;
};

// One line of a ratio table: ours / theirs with both times; nothing when
// either did not run.
inline void PrintRatio(const RunTimes& times, const char* what, const std::string& ours, const std::string& theirs)
{
    const double a = times[ours];
    const double b = times[theirs];
    if (a > 0.0 && b > 0.0)
        std::printf("%-40s %6.2f  (%.1f ns vs %.1f ns)\n", what, a / b, a, b);
}

// Prints the usual table, then what the program prints from the times of the
// same run (ratios of two benchmarks, so that the machine's speed cancels).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    using PrintRatios = std::function<void(const RunTimes&)>;

    explicit RatioReporter(PrintRatios printRatios) : m_PrintRatios(std::move(printRatios)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        m_Times.Record(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_PrintRatios(m_Times);
    }

private:
    PrintRatios m_PrintRatios;
    RunTimes m_Times;
};

// A fresh folder under the system's temporary folder; the program cannot go
// on without it.
inline std::string MakeScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corva-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// The memory manager and the object model as the engine's start-up leaves
// them: runtime initialisations run, classes and messages numbered.
inline void StartObjectModel()
{
    SetCurrentThreadAsMainThread();
    StartMemoryManager();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
}

// Then what follows before the first frame: the class hooks and the message
// callbacks.
inline void RunClassHooks()
{
    GetTypeRegistry().CallInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
}

// Reads the benchmark flags (1 for one it does not know), runs the selected
// benchmarks through the reporter and shuts the library down.
// The object model with the behaviour managers and the class hooks, then
// the scripting runtime with the benchmark's script image beside the engine
// assembly; false when the runtime does not start.
inline bool StartScriptingBenchmark(const char* imageName, void (*registerImage)(Nakri::ImageBuilder&))
{
    StartObjectModel();
    InitializeBehaviourManagers();
    RunClassHooks();
    if (!Nakri::AddImage(imageName, registerImage))
        return false;
    const char* const arguments[] = {""};
    return InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments);
}

inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace bench
