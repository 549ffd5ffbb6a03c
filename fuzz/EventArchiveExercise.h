#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Network/CloudWebService/DataBlock.h"
#include "Runtime/Network/CloudWebService/DataDispatcher.h"
#include "Runtime/Network/CloudWebService/DispatchConfig.h"
#include "Runtime/Network/CloudWebService/EventRecord.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Outside bytes as an archived event block: the first byte picks the read
// buffer's size, the next two the lengths of "s" and "g", the rest is "e".
// The block is loaded through that buffer and through the full 2,048-byte
// one (the same events either way), and both batch bodies are built over it
// without sending. The files sit in the memory file system; the
// process-wide file system must exist.
inline void ExerciseEventArchive(const uint8_t* data, size_t size)
{
    using namespace CorvaEngine::CloudWebService;
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    if (size < 3)
        return;
    const size_t bufferSize = data[0] < 128 ? 1 + data[0] % 64 : 2048;
    size_t headerLength = data[1];
    size_t tagLength = data[2];
    data += 3;
    size -= 3;
    headerLength = headerLength < size ? headerLength : size;
    tagLength = tagLength < size - headerLength ? tagLength : size - headerLength;

    const char* const name = "170000000000001.00000000";
    const FuzzInputFile header("mem:/fuzz/events/170000000000001.00000000/s", data, headerLength);
    const FuzzInputFile tag("mem:/fuzz/events/170000000000001.00000000/g", data + headerLength, tagLength);
    const FuzzInputFile events("mem:/fuzz/events/170000000000001.00000000/e", data + headerLength + tagLength,
                               size - headerLength - tagLength);

    dynamic_array<char> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(2048);
    DataBlock small;
    small.SetFolder(core::string("mem:/fuzz/events"));
    DataBlock full;
    full.SetFolder(core::string("mem:/fuzz/events"));
    const bool loadedSmall = small.Load(core::string(name), buffer.data(), bufferSize);
    const bool loadedFull = full.Load(core::string(name), buffer.data(), buffer.size());
    check(loadedSmall == loadedFull);
    check(small.GetEventCount() == full.GetEventCount());
    for (size_t i = 0; i < full.GetEventCount(); ++i)
    {
        const EventRecord& a = *small.GetEvents()[i];
        const EventRecord& b = *full.GetEvents()[i];
        check(a.GetFlags() == b.GetFlags() && a.GetText() == b.GetText());
        check(std::memchr(b.GetText().data(), '\n', b.GetText().size()) == nullptr);
    }
    check(full.GetHeader() == small.GetHeader() && full.GetTag() == small.GetTag());

    DispatchConfig config;
    for (uint32_t format : {1u, 2u, DataDispatcher::FormatOf(full, config)})
    {
        core::string body;
        const size_t included = DataDispatcher::BuildBatchBody(full, format, 0, config, body);
        check(included <= full.GetEventCount());
        if (format == 1)
            check(body.size() >= 2 && body[0] == '{' && body[body.size() - 1] == '}');
    }
}
