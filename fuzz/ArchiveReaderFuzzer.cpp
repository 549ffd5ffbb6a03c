/*
 * Prepares memory, quiet logging and the process-wide file system once, then opens each input
 * through ExerciseArchiveReader.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "fuzz/ArchiveReaderExercise.h"

#include <cstdarg>

namespace
{
// Reports of broken inputs are expected by the thousand; keep them quiet.
bool DropConsoleText(int, const char*, va_list)
{
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCurrentThreadAsMainThread();
    // The memory manager is started before the file system is created, and ExerciseArchiveReader
    // needs that file system for its memory file.
    StartMemoryManager();
    SetPrintfConsoleHook(&DropConsoleText);
    SetStackTraceLogTypeForAll(kStackTraceLogNone);
    CreateFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseArchiveReader(data, size);
    return 0;
}
