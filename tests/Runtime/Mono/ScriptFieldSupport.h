/*
 * Turns the script fields of one managed instance into a byte vector and back, so that tests can
 * compare streams byte for byte. WriteFields and ReadFields run TransferScriptFields over a memory
 * cacher, and Bytes builds the expected stream in either byte order. ScriptFieldTest adds a scene
 * for instances that belong to a script component, while NewInstance makes one without a
 * component.
 */
#pragma once

// Script-field transfers of bare managed instances through the memory
// cacher, and the byte strings the tests expect.

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"
#include "tests/Runtime/Mono/ScriptFieldTestImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ScriptFieldTests
{
template <class T> T* NewInstance()
{
    return static_cast<T*>(NewScriptingObject(T::StaticClass()));
}

inline std::vector<uint8_t> WriteFields(System::Object* instance, TransferOptionFlags flags = kNoTransferOptions,
                                        MonoScriptCache* cache = nullptr)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(flags);
    // Begin has to attach the cacher before the transfer, and CompleteWriting has to run before
    // data is copied out.
    writer.GetCacheWriter().Begin(cacher);
    TransferScriptFields(kCommandKeyStreamWriter, &writer, instance, instance->GetClass(), cache);
    writer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(data.begin(), data.end());
}

// False when the reader set its error flag.
inline bool ReadFields(System::Object* instance, const std::vector<uint8_t>& bytes, bool swapped = false,
                       TransferOptionFlags flags = kNoTransferOptions, MonoScriptCache* cache = nullptr)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader cacher(data);
    if (swapped)
    {
        // The reader type, the endianness flag and the command key change together, since the key
        // tells the transfer which reader type the pointer refers to.
        BinaryStreamReaderSwapped reader(flags | kTransferSwapEndianness);
        reader.GetCacheReader().Begin(cacher, 0, data.size());
        TransferScriptFields(kCommandKeyStreamReaderSwapped, &reader, instance, instance->GetClass(), cache);
        reader.GetCacheReader().End();
        return !reader.GetCacheReader().HasError();
    }
    BinaryStreamReader reader(flags);
    reader.GetCacheReader().Begin(cacher, 0, data.size());
    TransferScriptFields(kCommandKeyStreamReader, &reader, instance, instance->GetClass(), cache);
    reader.GetCacheReader().End();
    return !reader.GetCacheReader().HasError();
}

// Bytes in either order, padded as the stream pads.
class Bytes
{
public:
    explicit Bytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}
    // The argument's type sets the width, and nothing is padded here. On a little-endian host
    // int32_t(1) gives 01 00 00 00, or 00 00 00 01 with bigEndian set.
    template <class T> Bytes& Add(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            data.push_back(raw[m_BigEndian ? sizeof(T) - 1 - i : i]);
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        // The length counts bytes before padding, and only it follows the byte order. "abc" in
        // little-endian gives 03 00 00 00 61 62 63 00, and an empty string gives four zero bytes.
        Add(int32_t(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return Pad();
    }
    Bytes& Pad()
    {
        // Aligns the whole buffer, not the last value: 5 bytes grow to 8, and 8 stay 8.
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    std::vector<uint8_t> data;

private:
    bool m_BigEndian;
};

inline std::string Text(const System::String* string)
{
    // A null string stays distinguishable from an empty one in a failed comparison.
    return string != nullptr ? ScriptingStringToCoreString(string).c_str() : "<null>";
}
inline System::String* NewString(const char* text)
{
    return CreateScriptingString(text);
}

// The script-component fixture scene, its MonoManager listing the engine
// assembly and "ScriptFields.dll".
class ScriptFieldTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    ScriptFieldTest() : ScriptSceneTest(std::vector<std::string>{kCorvaEngineImageName, kFieldImageName})
    {
        // The event log is shared by the whole process, so entries of an earlier test would
        // otherwise show up in this one.
        FieldEvents().clear();
    }
    ~ScriptFieldTest() override { FieldEvents().clear(); }

    // The managed instance of a new script component of class T.
    template <class T> T* AddScript(GameObject& gameObject)
    {
        return static_cast<T*>(ScriptSceneTest::AddScript(gameObject, T::StaticClass())->GetInstance());
    }
};
} // namespace ScriptFieldTests
