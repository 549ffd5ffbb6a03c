#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "fuzz/SerializedFileReaderExercise.h"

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
    StartMemoryManager();
    SetPrintfConsoleHook(&DropConsoleText);
    SetStackTraceLogTypeForAll(kStackTraceLogNone);
    RunRuntimeInitializations();
    RunClassRegistrationList();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    CreateFileSystem();
    CreateAsyncReadManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseSerializedFileReader(data, size);
    return 0;
}
