#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <cstring>
#include <string>
#include <vector>

// Bytes as a file stores them, in either byte order.
class Bytes
{
public:
    explicit Bytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}

    Bytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& U16(uint16_t v) { return Put(v, 2); }
    Bytes& U32(uint32_t v) { return Put(v, 4); }
    Bytes& U64(uint64_t v) { return Put(v, 8); }
    Bytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& F64(double f)
    {
        uint64_t v;
        std::memcpy(&v, &f, 8);
        return U64(v);
    }
    // NUL-terminated.
    Bytes& Text(const char* text)
    {
        data.insert(data.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    // A stored string: its length and its characters.
    Bytes& String(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& raw)
    {
        data.insert(data.end(), raw.begin(), raw.end());
        return *this;
    }
    Bytes& Zeros(size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
    Bytes& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }

    dynamic_array<uint8_t> Array() const
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.assign(data.begin(), data.end());
        return out;
    }

    std::vector<uint8_t> data;

private:
    Bytes& Put(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            data.push_back(static_cast<uint8_t>(m_BigEndian ? v >> (8 * (width - 1 - i)) : v >> (8 * i)));
        return *this;
    }

    bool m_BigEndian;
};

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& array)
{
    return std::vector<uint8_t>(array.begin(), array.end());
}

// Collects the log entries reported while it lives; the console stays quiet.
class LogEntries
{
public:
    struct Entry
    {
        std::string message;
        int32_t mode;
    };

    LogEntries() : m_Previous(s_Current)
    {
        s_Current = this;
        if (m_Previous == nullptr)
            EngineCallbacks::Get().log.Register(&Handler);
    }
    ~LogEntries()
    {
        s_Current = m_Previous;
        if (m_Previous == nullptr)
            EngineCallbacks::Get().log.Unregister(&Handler);
    }
    LogEntries(const LogEntries&) = delete;
    LogEntries& operator=(const LogEntries&) = delete;

    size_t Count(const std::string& part) const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.message.find(part) != std::string::npos;
        return n;
    }

    std::vector<Entry> entries;

private:
    static void Handler(const LogEntry& entry, LogType, bool)
    {
        s_Current->entries.push_back(Entry{entry.message, entry.mode});
    }

    LogCapture m_Quiet;
    LogEntries* m_Previous;
    static inline LogEntries* s_Current = nullptr;
};

// The bytes that the stream writer makes of a value.
template <class T> dynamic_array<uint8_t> WriteToBytes(T& value, TransferOptionFlags flags = kNoTransferOptions)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(flags);
    writer.GetCacheWriter().Begin(cacher);
    value.Transfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Reads a value with either stream reader; answers the position reached.
template <class Reader, class T>
uint64_t ReadFromBytes(T& value, dynamic_array<uint8_t>& bytes, TransferOptionFlags flags = kNoTransferOptions)
{
    MemoryCacheReader cacher(bytes);
    Reader reader(flags);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    value.Transfer(reader);
    return reader.GetCacheReader().End();
}
