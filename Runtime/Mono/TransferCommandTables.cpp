// The command tables of the six transfer kinds and the executors of the
// binary kinds: the stream reader (1), the byte-swapping reader (2) and the
// writer (3). Script fields get the layout that native fields of the same
// types have.

#include "Runtime/Mono/ScriptArrayMarshalling.h"
#include "Runtime/Mono/SerializationCommands.h"

#include "Runtime/Mono/ScriptTypeTreeTransferCommands.h"
#include "Runtime/Mono/ScriptValueTransferCommands.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/UnicodeConversion.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
const Nakri::ClassInfo* s_BooleanClass = nullptr;

template <class T> constexpr bool kIsReader = !std::is_same_v<T, BinaryStreamWriter>;
template <class T> constexpr bool kSwaps = std::is_same_v<T, BinaryStreamReaderSwapped>;

template <class T> T& TransferOf(const CommandExecutionContext& context)
{
    return *static_cast<T*>(context.transfer);
}

template <size_t N> void Reverse(uint8_t* bytes)
{
    for (size_t i = 0; i < N / 2; ++i)
    {
        const uint8_t swap = bytes[i];
        bytes[i] = bytes[N - 1 - i];
        bytes[N - 1 - i] = swap;
    }
}

// After a read: the byte order fixed, and a bool made 0 or 1 (a C++ bool
// may hold nothing else).
template <size_t N, bool Swap> void FixElements(uint8_t* bytes, size_t count, bool isBool)
{
    if constexpr (N == 1)
    {
        if (isBool)
            for (size_t i = 0; i < count; ++i)
                bytes[i] = bytes[i] != 0 ? 1 : 0;
    }
    else if constexpr (Swap)
    {
        for (size_t i = 0; i < count; ++i)
            Reverse<N>(bytes + i * N);
    }
}

constexpr int32_t kShortTextBytes = 384;

// Zero bytes up to the next multiple of 4, without a call in the common case.
inline void PadWriter(BlockCacheWriter& writer)
{
    const uint32_t pad = uint32_t(0u - uint32_t(writer.GetPosition())) & 3u;
    if (pad != 0)
    {
        static constexpr uint8_t kZeros[4] = {};
        writer.Write(kZeros, pad);
    }
}

// Where a count, length bytes and the pad after them go when they lie in
// the current block (the count written, the pad zeroed), as the count's,
// the bytes' and PadWriter's writes would have put them; null otherwise,
// and nothing written.
uint8_t* WriteCountedInPlace(BlockCacheWriter& writer, int32_t count, uint64_t length)
{
    const uint32_t pad = uint32_t(0u - uint32_t(writer.GetPosition() + 4 + length)) & 3u;
    const uint64_t total = 4 + length + pad;
    uint8_t* out = writer.WriteInPlace(total);
    if (out == nullptr)
        return nullptr;
    // The pad as one word ending the room, before the count: what of it
    // falls before the pad is the count's or the bytes', written after it.
    if (pad != 0)
        std::memset(out + total - 4, 0, 4);
    std::memcpy(out, &count, sizeof(count));
    return out + 4;
}

// A short array's elements without a call: two copies that may overlap.
inline void CopyElements(uint8_t* to, const uint8_t* from, size_t bytes)
{
    if (bytes >= 16 && bytes <= 32)
    {
        std::memcpy(to, from, 16);
        std::memcpy(to + bytes - 16, from + bytes - 16, 16);
    }
    else if (bytes >= 8 && bytes < 16)
    {
        std::memcpy(to, from, 8);
        std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    }
    else if (bytes >= 4 && bytes < 8)
    {
        std::memcpy(to, from, 4);
        std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    }
    else
        std::memcpy(to, from, bytes);
}

template <class Reader> int32_t ReadInt32(Reader& reader)
{
    int32_t value = 0;
    reader.TransferBasicData(value);
    return value;
}

// A stored count that cannot be right (negative, or more elements of at
// least minimumSize bytes than the data has left) is reported as a
// corrupted file and read as 0.
template <class Reader> int32_t ReadCount(Reader& reader, uint64_t minimumSize)
{
    const int32_t count = ReadInt32(reader);
    if (count == 0)
        return 0;
    BlockCacheReader& cache = reader.GetCacheReader();
    const uint64_t bytes = count < 0 ? UINT64_MAX : uint64_t(count) * minimumSize;
    return cache.CheckBounds(cache.GetPosition(), bytes) ? count : 0;
}

// Scalars -------------------------------------------------------------------

template <size_t N, class T> void ScalarField(const SerializationCommand& command, CommandExecutionContext& context)
{
    uint8_t* field = GetCommandFieldAddress(command, context);
    T& transfer = TransferOf<T>(context);
    if constexpr (kIsReader<T>)
    {
        uint8_t bytes[N];
        BlockCacheReader& cache = transfer.GetCacheReader();
        if constexpr (N == 1)
            cache.Read1(bytes);
        else if constexpr (N == 2)
            cache.Read2(bytes);
        else if constexpr (N == 4)
            cache.Read4(bytes);
        else
            cache.Read8(bytes);
        FixElements<N, kSwaps<T>>(bytes, 1, command.valueClass == s_BooleanClass);
        std::memcpy(field, bytes, N);
        if constexpr (N < 4)
            cache.Align();
    }
    else
    {
        transfer.GetCacheWriter().Write(field, N);
        if constexpr (N < 4)
            PadWriter(transfer.GetCacheWriter());
    }
}

// The count and the first length elements of the array.
template <size_t N> inline void WriteScalarElements(BinaryStreamWriter& writer, System::Array* array, int32_t length)
{
    if (uint8_t* out = WriteCountedInPlace(writer.GetCacheWriter(), length, uint64_t(length) * N))
    {
        if (length > 0)
            CopyElements(out, reinterpret_cast<const uint8_t*>(array->GetElements()), size_t(length) * N);
        return;
    }
    writer.GetCacheWriter().Write(length);
    if (length > 0)
    {
        // The managed elements are written where they are.
        const size_t size = size_t(length) * N;
        const dynamic_array<uint8_t> view(reinterpret_cast<uint8_t*>(array->GetElements()), size, size, kMemTempAlloc);
        writer.GetCacheWriter().Write(view.data(), view.size());
    }
    PadWriter(writer.GetCacheWriter());
}

template <size_t N, class T>
void TransferScalarElements(const SerializationCommand& command, ScriptArraySlot& slot, T& transfer)
{
    if constexpr (kIsReader<T>)
    {
        const int32_t count = ReadCount(transfer, N);
        ResizeScriptingClassArray(slot, command.valueClass, count);
        if (count > 0 && slot.array != nullptr)
        {
            uint8_t* elements = reinterpret_cast<uint8_t*>(slot.array->GetElements());
            const uint64_t bytes = uint64_t(count) * N;
            if (const uint8_t* in = transfer.GetCacheReader().ReadInPlace(bytes))
                CopyElements(elements, in, size_t(bytes));
            else
                transfer.GetCacheReader().ReadBytes(elements, bytes);
            FixElements<N, kSwaps<T>>(elements, size_t(count), command.valueClass == s_BooleanClass);
        }
        transfer.GetCacheReader().Align();
    }
    else
        WriteScalarElements<N>(transfer, slot.array, slot.length < 0 ? 0 : slot.length);
}

template <size_t N, class T> void ScalarArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    TransferScalarElements<N>(command, *context.arraySlot, TransferOf<T>(context));
}

template <size_t N, class T>
void ScalarFixedBuffer(const SerializationCommand& command, CommandExecutionContext& context)
{
    uint8_t* buffer = GetCommandFieldAddress(command, context);
    const int32_t capacity = int32_t((command.fieldClass->GetInstanceSize() - 16) / N);
    T& transfer = TransferOf<T>(context);
    if constexpr (kIsReader<T>)
    {
        const int32_t count = ReadCount(transfer, N);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.resize(size_t(count) * N);
        if (count > 0)
            transfer.GetCacheReader().ReadBytes(stored.data(), stored.size());
        transfer.GetCacheReader().Align();
        const int32_t kept = count < capacity ? count : capacity;
        FixElements<N, kSwaps<T>>(stored.data(), size_t(kept), command.valueClass == s_BooleanClass);
        if (kept > 0)
            std::memcpy(buffer, stored.data(), size_t(kept) * N);
    }
    else
    {
        transfer.GetCacheWriter().Write(capacity);
        transfer.GetCacheWriter().Write(buffer, uint64_t(capacity) * N);
        PadWriter(transfer.GetCacheWriter());
    }
}

// Strings -------------------------------------------------------------------

template <class T> void ReadNativeString(T& reader, core::string& text)
{
    const int32_t size = ReadCount(reader, 1);
    text.resize(size_t(size));
    if (size > 0)
        reader.GetCacheReader().ReadBytes(&text[0], text.size());
    reader.GetCacheReader().Align();
}

// A text that does not lie in the current block; kept out of ReadString, so
// that the common case needs no room for a copy.
template <class T> [[gnu::noinline]] System::String* ReadStringAcrossBlocks(T& reader, int32_t size)
{
    // Short texts need no heap block.
    char shortText[kShortTextBytes];
    core::string longText;
    char* bytes = shortText;
    if (size > kShortTextBytes)
    {
        longText.resize(size_t(size));
        bytes = &longText[0];
    }
    if (size > 0)
        reader.GetCacheReader().ReadBytes(bytes, uint64_t(size));
    reader.GetCacheReader().Align();
    // An empty stored string is an empty managed string, not null.
    return CreateScriptingStringWithLength(bytes, size_t(size));
}

// Whether the string holds the text, an ASCII one (what a text read again
// mostly is).
inline bool HoldsAsciiText(const System::String* string, const uint8_t* text, size_t size)
{
    if (string == nullptr || size_t(string->GetLength()) != size)
        return false;
    const char16_t* chars = string->GetChars();
    for (size_t i = 0; i < size; ++i)
        if (text[i] >= 0x80 || chars[i] != char16_t(text[i]))
            return false;
    return true;
}

// The text read; current, the field's string, when it holds that text
// already (strings never change, so it can stay).
template <class T> System::String* ReadString(T& reader, System::String* current)
{
    const int32_t size = ReadCount(reader, 1);
    BlockCacheReader& cache = reader.GetCacheReader();
    // A text that lies in the current block is read where it is.
    if (const uint8_t* text = cache.ReadInPlace(uint64_t(size)))
    {
        cache.Align();
        if (HoldsAsciiText(current, text, size_t(size)))
            return current;
        return CreateScriptingStringWithLength(reinterpret_cast<const char*>(text), size_t(size));
    }
    return ReadStringAcrossBlocks(reader, size);
}

void WriteText(BinaryStreamWriter& writer, const char* text, size_t size)
{
    writer.GetCacheWriter().Write(int32_t(size));
    if (size != 0)
        writer.GetCacheWriter().Write(text, size);
    PadWriter(writer.GetCacheWriter());
}

void WriteNativeString(BinaryStreamWriter& writer, const core::string& text)
{
    WriteText(writer, text.data(), text.size());
}

// A short text that does not lie in the current block, or a long one; kept
// out of WriteString, so that the common case needs no room for a copy.
[[gnu::noinline]] void WriteStringThroughCopy(BinaryStreamWriter& writer, const System::String* string, size_t units,
                                              size_t size)
{
    if (units * 3 <= size_t(kShortTextBytes))
    {
        char text[kShortTextBytes];
        // A null string has no characters to convert.
        if (units != 0)
            Nakri::ConvertUtf16ToUtf8(string->GetChars(), units, text);
        WriteText(writer, text, size);
        return;
    }
    WriteNativeString(writer, ScriptingStringToCoreString(string));
}

#if defined(__SSE2__)
// Whether the 4 to 16 units are all ASCII: two loads that may overlap.
inline bool ShortAsciiUnits(const char16_t* units, size_t count)
{
    __m128i any;
    if (count >= 8)
        any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + count - 8)));
    else
        any = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(units)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + count - 4)));
    return _mm_movemask_epi8(
               _mm_cmpeq_epi16(_mm_and_si128(any, _mm_set1_epi16(int16_t(0xFF80))), _mm_setzero_si128())) == 0xFFFF;
}

// The 4 to 16 ASCII units as bytes, in stores that may overlap.
inline void NarrowShortAscii(const char16_t* units, size_t count, uint8_t* out)
{
    if (count >= 8)
    {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + count - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(head, head));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + count - 8), _mm_packus_epi16(tail, tail));
        return;
    }
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + count - 4));
    const int32_t first = _mm_cvtsi128_si32(_mm_packus_epi16(head, head));
    const int32_t last = _mm_cvtsi128_si32(_mm_packus_epi16(tail, tail));
    std::memcpy(out, &first, 4);
    std::memcpy(out + count - 4, &last, 4);
}
#endif

void WriteString(BinaryStreamWriter& writer, const System::String* string)
{
    const size_t units = string != nullptr ? size_t(string->GetLength()) : 0;
#if defined(__SSE2__)
    // Most texts are short and ASCII: one byte per unit, narrowed in place.
    if (units >= 4 && units <= 16 && ShortAsciiUnits(string->GetChars(), units))
    {
        if (uint8_t* out = WriteCountedInPlace(writer.GetCacheWriter(), int32_t(units), units))
        {
            NarrowShortAscii(string->GetChars(), units, out);
            return;
        }
        WriteStringThroughCopy(writer, string, units, units);
        return;
    }
#endif
    // Up to three UTF-8 bytes per UTF-16 unit.
    if (units * 3 <= size_t(kShortTextBytes))
    {
        // Converted straight into the block when the text lies in it.
        const size_t size = units != 0 ? Nakri::Utf8LengthOfUtf16(string->GetChars(), units) : 0;
        if (uint8_t* out = WriteCountedInPlace(writer.GetCacheWriter(), int32_t(size), size))
        {
            if (size != 0)
                Nakri::ConvertUtf16ToUtf8(string->GetChars(), units, reinterpret_cast<char*>(out));
            return;
        }
        WriteStringThroughCopy(writer, string, units, size);
        return;
    }
    WriteStringThroughCopy(writer, string, units, 0);
}

template <class T> void StringField(const SerializationCommand& command, CommandExecutionContext& context)
{
    System::String** field = reinterpret_cast<System::String**>(GetCommandFieldAddress(command, context));
    if constexpr (kIsReader<T>)
        *field = ReadString(TransferOf<T>(context), *field);
    else
        WriteString(TransferOf<T>(context), *field);
}

template <class T> void StringArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    T& transfer = TransferOf<T>(context);
    if constexpr (kIsReader<T>)
    {
        // Every string takes at least its 4-byte count.
        const int32_t count = ReadCount(transfer, 4);
        dynamic_array<core::string> strings(kMemTempAlloc);
        strings.resize(size_t(count));
        for (core::string& string : strings)
            ReadNativeString(transfer, string);
        transfer.GetCacheReader().Align();
        CopyNativeStringsToScriptingArray(strings, slot, command.valueClass);
    }
    else
    {
        // Each element as a string field is written (null: empty), without
        // a copy of the texts.
        const int32_t length = slot.array != nullptr && slot.length > 0 ? slot.length : 0;
        transfer.GetCacheWriter().Write(length);
        for (int32_t i = 0; i < length; ++i)
            WriteString(transfer,
                        reinterpret_cast<const System::String*>(GetScriptingArrayElementPointer(slot.array, i)));
        PadWriter(transfer.GetCacheWriter());
    }
}

// Engine object references ---------------------------------------------------

template <class T> int32_t ReadReference(T& reader)
{
    int32_t instanceID = 0;
    TransferPPtr(instanceID, reader);
    return instanceID;
}

struct FileReference
{
    int32_t fileID;
    int64_t pathID;
};

[[gnu::noinline]] FileReference ToFileReference(int32_t instanceID)
{
    FileReference reference{instanceID, 0};
    PPtrInstanceIDToFileReference(instanceID, reference.fileID, reference.pathID);
    return reference;
}

// Kept out of WriteReference, so that its fields stay in registers there.
[[gnu::noinline]] void WriteReferenceAcrossBlocks(BlockCacheWriter& cache, int32_t fileID, int64_t pathID)
{
    cache.Write(fileID);
    cache.Write(pathID);
}

// TransferPPtr's two fields, straight into the block when they lie in it.
inline void WriteReference(BinaryStreamWriter& writer, const System::Object* object)
{
    const int32_t instanceID = ScriptingObjectToInstanceID(object);
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (writer.IsSerializingFileData())
    {
        const FileReference reference = ToFileReference(instanceID);
        fileID = reference.fileID;
        pathID = reference.pathID;
    }
    BlockCacheWriter& cache = writer.GetCacheWriter();
    if (uint8_t* out = cache.WriteInPlace(sizeof(fileID) + sizeof(pathID)))
    {
        std::memcpy(out, &fileID, sizeof(fileID));
        std::memcpy(out + sizeof(fileID), &pathID, sizeof(pathID));
        return;
    }
    WriteReferenceAcrossBlocks(cache, fileID, pathID);
}

template <class T> void ReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
{
    System::Object** field = reinterpret_cast<System::Object**>(GetCommandFieldAddress(command, context));
    T& transfer = TransferOf<T>(context);
    if constexpr (kIsReader<T>)
    {
        const int32_t instanceID = ReadReference(transfer);
        ReadReferenceIntoSlot(field, instanceID, transfer.GetFlags(), command.valueClass);
    }
    else
        WriteReference(transfer, *field);
}

template <class T> void ReferenceArray(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    T& transfer = TransferOf<T>(context);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    if constexpr (kIsReader<T>)
    {
        const int32_t count = ReadCount(transfer, 12);
        instanceIDs.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            instanceIDs[size_t(i)] = ReadReference(transfer);
        transfer.GetCacheReader().Align();
        CopyInstanceIDsToScriptingObjectArray(instanceIDs.data(), count, slot, command.valueClass, transfer.GetFlags());
    }
    else
    {
        CopyScriptingObjectArrayToInstanceIDs(slot.array, slot.length, instanceIDs);
        const int32_t count = int32_t(instanceIDs.size());
        transfer.GetCacheWriter().Write(count);
        for (int32_t& instanceID : instanceIDs)
            TransferPPtr(instanceID, transfer);
        PadWriter(transfer.GetCacheWriter());
    }
}

// Arrays, nested classes, callbacks -------------------------------------------

template <class T> void ArrayField(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot slot = GetArraySlot(command, context);
    ScriptArraySlot* outer = context.arraySlot;
    context.arraySlot = &slot;
    command.elementExecutor(command, context);
    context.arraySlot = outer;
    // The writer leaves a null field null.
    if constexpr (kIsReader<T>)
        StoreArraySlot(command, context, slot);
}

// ArrayField with ScalarArray as its element executor, for an array field
// without the calls in between.
template <size_t N, class T>
void ScalarArrayField(const SerializationCommand& command, CommandExecutionContext& context)
{
    if (command.listArrayOffset >= 0 || context.targetObject == nullptr)
    {
        ArrayField<T>(command, context);
        return;
    }
    System::Array** field = reinterpret_cast<System::Array**>(GetCommandFieldAddress(command, context));
    ScriptArraySlot slot;
    slot.array = *field;
    slot.length = slot.array != nullptr ? slot.array->GetLength() : -1;
    TransferScalarElements<N>(command, slot, TransferOf<T>(context));
    if constexpr (kIsReader<T>)
        if (slot.length != -1)
            *field = slot.array;
}

void NestedClass(const SerializationCommand& command, CommandExecutionContext& context)
{
    CommandExecutionContext target = GetNestedValueTarget(command, context);
    RunSubCommands(command, context, target);
}

template <class T> void ArrayOfClasses(const SerializationCommand& command, CommandExecutionContext& context)
{
    ScriptArraySlot& slot = *context.arraySlot;
    T& transfer = TransferOf<T>(context);
    int32_t count = 0;
    if constexpr (kIsReader<T>)
    {
        // Even an element without fields is taken to need a byte.
        count = ReadCount(transfer, 1);
        ResizeScriptingClassArray(slot, command.valueClass, count);
    }
    else
    {
        count = slot.length < 0 ? 0 : slot.length;
        transfer.GetCacheWriter().Write(count);
    }
    RunArrayElementCommands(command, context, slot.array, count);
}

template <class T> void Callback(const SerializationCommand& command, CommandExecutionContext& context)
{
    const bool wanted = kIsReader<T> ? command.afterDeserialize : command.beforeSerialize;
    if (!wanted || (TransferOf<T>(context).GetFlags() & kTransferNoSerializationCallbacks) != 0 ||
        context.targetObject == nullptr)
        return;
    if (context.isReference)
    {
        ScriptingInvocation invocation(context.targetObject, command.callbackMethod);
        invocation.Invoke(nullptr);
    }
    else
    {
        ScriptingInvocation invocation(reinterpret_cast<uint8_t*>(context.targetObject) + context.valueOffset,
                                       command.callbackMethod);
        invocation.Invoke(nullptr);
    }
}

// Plain runs ------------------------------------------------------------------
//
// A run's parts lie in the stream one after the other, each scalar padded to
// 4 bytes when it is smaller, as the scalar executors write them from a
// position at a multiple of 4. The run executor takes that case when the
// whole run lies in the current block, where the scalar executors would
// each have taken their copy; anything else runs the commands.

// Where the run's field offsets start: the object, or the inline value
// less the header its fields' offsets carry.
inline uint8_t* RunBase(const CommandExecutionContext& context)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(context.targetObject);
    return context.isReference ? base : base + context.valueOffset - 16;
}

void WriteRun(const SerializationCommand& command, const uint8_t* base, uint8_t* out)
{
    const SerializationCommand* end = &command + command.runCommands;
    for (const SerializationCommand* each = &command; each < end; ++each)
    {
        const uint8_t* field = base + each->runFieldOffset;
        switch (each->runFieldSize)
        {
        case 1:
            out[0] = field[0];
            out[1] = out[2] = out[3] = 0;
            out += 4;
            break;
        case 2:
            std::memcpy(out, field, 2);
            out[2] = out[3] = 0;
            out += 4;
            break;
        case 4:
            std::memcpy(out, field, 4);
            out += 4;
            break;
        case 8:
            std::memcpy(out, field, 8);
            out += 8;
            break;
        default:
            break;
        }
    }
}

template <size_t N, bool Swap> inline void ReadRunScalar(uint8_t* field, const uint8_t* in)
{
    uint8_t bytes[N];
    std::memcpy(bytes, in, N);
    FixElements<N, Swap>(bytes, 1, false);
    std::memcpy(field, bytes, N);
}

template <bool Swap> void ReadRun(const SerializationCommand& command, uint8_t* base, const uint8_t* in)
{
    const SerializationCommand* end = &command + command.runCommands;
    for (const SerializationCommand* each = &command; each < end; ++each)
    {
        uint8_t* field = base + each->runFieldOffset;
        switch (each->runFieldSize)
        {
        case 1:
            field[0] = each->valueClass == s_BooleanClass ? uint8_t(in[0] != 0) : in[0];
            in += 4;
            break;
        case 2:
            ReadRunScalar<2, Swap>(field, in);
            in += 4;
            break;
        case 4:
            ReadRunScalar<4, Swap>(field, in);
            in += 4;
            break;
        case 8:
            ReadRunScalar<8, Swap>(field, in);
            in += 8;
            break;
        default:
            break;
        }
    }
}

template <class T> void PlainRun(const SerializationCommand& command, CommandExecutionContext& context)
{
    if (context.targetObject != nullptr)
    {
        const uint64_t bytes = uint64_t(command.runBytes);
        if constexpr (kIsReader<T>)
        {
            BlockCacheReader& cache = TransferOf<T>(context).GetCacheReader();
            const uint8_t* in = cache.IsAligned() ? cache.ReadInPlace(bytes) : nullptr;
            if (in != nullptr)
            {
                ReadRun<kSwaps<T>>(command, RunBase(context), in);
                context.cursor->next = &command + command.runCommands;
                return;
            }
        }
        else
        {
            BlockCacheWriter& cache = TransferOf<T>(context).GetCacheWriter();
            uint8_t* out = (cache.GetPosition() & 3) == 0 ? cache.WriteInPlace(bytes) : nullptr;
            if (out != nullptr)
            {
                WriteRun(command, RunBase(context), out);
                context.cursor->next = &command + command.runCommands;
                return;
            }
        }
    }
    command.executor(command, context);
}

// Two, three or four 4-byte values (a vector, a colour) without a call.
inline void CopyBlock(uint8_t* to, const uint8_t* from, size_t bytes)
{
    if (bytes == 8)
        std::memcpy(to, from, 8);
    else if (bytes == 12)
        std::memcpy(to, from, 12);
    else if (bytes == 16)
        std::memcpy(to, from, 16);
    else
        std::memcpy(to, from, bytes);
}

// A run whose scalars are all of 4 and 8 bytes and follow each other in
// memory without a gap has the stream layout of its memory: one copy moves
// it, from any stream position.
template <class T> void PlainBlock(const SerializationCommand& command, CommandExecutionContext& context)
{
    if (context.targetObject != nullptr)
    {
        uint8_t* fields = RunBase(context) + command.runBlockOffset;
        const size_t bytes = size_t(command.runBytes);
        if constexpr (kIsReader<T>)
        {
            if (const uint8_t* in = TransferOf<T>(context).GetCacheReader().ReadInPlace(bytes))
            {
                CopyBlock(fields, in, bytes);
                context.cursor->next = &command + command.runCommands;
                return;
            }
        }
        else
        {
            if (uint8_t* out = TransferOf<T>(context).GetCacheWriter().WriteInPlace(bytes))
            {
                CopyBlock(out, fields, bytes);
                context.cursor->next = &command + command.runCommands;
                return;
            }
        }
    }
    command.executor(command, context);
}

// Where a planned run's fields start when it can move as one block, else -1.
template <class T> int32_t RunBlockOffset(const SerializationCommand* first, const SerializationCommand* end)
{
    // The swapping reader turns each scalar round on its own.
    if constexpr (kSwaps<T>)
        return -1;
    int32_t start = -1;
    int32_t next = 0;
    for (const SerializationCommand* command = first; command < end; ++command)
    {
        if (command->runFieldSize == 0)
            continue;
        if (command->runFieldSize < 4 || (start >= 0 && command->runFieldOffset != next))
            return -1;
        if (start < 0)
            start = command->runFieldOffset;
        next = command->runFieldOffset + command->runFieldSize;
    }
    return start;
}

template <class T> int32_t ScalarFieldSize(CommandExecutor executor)
{
    if (executor == &ScalarField<1, T>)
        return 1;
    if (executor == &ScalarField<2, T>)
        return 2;
    if (executor == &ScalarField<4, T>)
        return 4;
    if (executor == &ScalarField<8, T>)
        return 8;
    return 0;
}

// The stream bytes of the command as a part of a run (an inline value with
// its sub-commands), -1 when it cannot be one; *covered: the commands it
// takes.
template <class T>
int32_t RunPartBytes(const SerializationCommand* command, const SerializationCommand* end, int32_t* covered)
{
    if (const int32_t size = ScalarFieldSize<T>(command->executor))
    {
        *covered = 1;
        return size < 4 ? 4 : size;
    }
    if (command->executor != &NestedClass || !command->isValueType || command->subCommandCount > end - command - 1)
        return -1;
    const SerializationCommand* sub = command + 1;
    const SerializationCommand* subEnd = sub + command->subCommandCount;
    int32_t bytes = 0;
    while (sub < subEnd)
    {
        int32_t taken = 0;
        const int32_t part = RunPartBytes<T>(sub, subEnd, &taken);
        if (part < 0)
            return -1;
        bytes += part;
        sub += taken;
    }
    *covered = 1 + command->subCommandCount;
    return bytes;
}

// Gives the part's scalars their offsets from the run's base (the part's
// own fields start at baseOffset); returns the command after the part.
template <class T> SerializationCommand* AssignRunOffsets(SerializationCommand* command, int32_t baseOffset)
{
    if (const int32_t size = ScalarFieldSize<T>(command->executor))
    {
        command->runFieldSize = size;
        command->runFieldOffset = baseOffset + command->fieldOffset;
        return command + 1;
    }
    // An inline value's fields carry its boxed form's header in their offsets.
    const int32_t inner = baseOffset + command->fieldOffset - 16;
    SerializationCommand* end = command + 1 + command->subCommandCount;
    for (SerializationCommand* sub = command + 1; sub < end;)
        sub = AssignRunOffsets<T>(sub, inner);
    return end;
}

template <class T> CommandExecutor ScalarArrayFieldExecutor(CommandExecutor elementExecutor)
{
    if (elementExecutor == &ScalarArray<1, T>)
        return &ScalarArrayField<1, T>;
    if (elementExecutor == &ScalarArray<2, T>)
        return &ScalarArrayField<2, T>;
    if (elementExecutor == &ScalarArray<4, T>)
        return &ScalarArrayField<4, T>;
    if (elementExecutor == &ScalarArray<8, T>)
        return &ScalarArrayField<8, T>;
    return nullptr;
}

// The runs among the commands of one level (those a cursor walks); the
// sub-commands of what is not in a run are levels of their own.
template <class T> void PlanRuns(SerializationCommand* first, SerializationCommand* end)
{
    SerializationCommand* command = first;
    while (command < end)
    {
        SerializationCommand* runEnd = command;
        int32_t bytes = 0;
        while (runEnd < end)
        {
            int32_t taken = 0;
            const int32_t part = RunPartBytes<T>(runEnd, end, &taken);
            if (part < 0)
                break;
            bytes += part;
            runEnd += taken;
        }
        if (runEnd - command >= 2)
        {
            for (SerializationCommand* part = command; part < runEnd;)
                part = AssignRunOffsets<T>(part, 0);
            command->runBlockOffset = RunBlockOffset<T>(command, runEnd);
            command->runExecutor = command->runBlockOffset >= 0 ? &PlainBlock<T> : &PlainRun<T>;
            command->runCommands = int32_t(runEnd - command);
            command->runBytes = bytes;
            command = runEnd;
        }
        else if (runEnd > command)
            command = runEnd;
        else
        {
            if (command->executor == &ArrayField<T> && command->subCommandCount == 0)
                if (const CommandExecutor fused = ScalarArrayFieldExecutor<T>(command->elementExecutor))
                {
                    command->runExecutor = fused;
                    command->runCommands = 1;
                }
            const int32_t subCommands =
                command->subCommandCount < end - command - 1 ? command->subCommandCount : int32_t(end - command - 1);
            PlanRuns<T>(command + 1, command + 1 + subCommands);
            command += 1 + subCommands;
        }
    }
}

// The write plan ----------------------------------------------------------------
//
// A writer list's top level as steps: each run of plain fields (and each lone
// scalar) one step with its pieces after it, each string, reference and
// scalar array field one step, everything else its commands. A step writes
// what its commands would, the same calls made in the same order.

enum PlannedWriteKind : uint8_t
{
    // The plan's last step.
    kPlannedEnd,
    kPlannedCommands,
    // A run laid out in memory as in the stream, but for the padding of its
    // 1- and 2-byte values: copied whole, then those values (its pieces)
    // written again with their padding.
    kPlannedRunCopy,
    // Any other run: each piece on its own.
    kPlannedRun,
    kPlannedString,
    kPlannedReference,
    kPlannedArray1,
    kPlannedArray2,
    kPlannedArray4,
    kPlannedArray8,
    // A run's pieces: a 1- or 2-byte value padded to 4, or 4- and 8-byte
    // values lying side by side in memory, copied as they lie (the common
    // sizes without a test of the size).
    kPlannedPieceByte,
    kPlannedPieceShort,
    kPlannedPieceCopy,
    kPlannedPieceCopy4,
    kPlannedPieceCopy8,
    kPlannedPieceCopy16,
};

template <class T> int32_t ScalarArrayElementSize(CommandExecutor elementExecutor)
{
    if (elementExecutor == &ScalarArray<1, T>)
        return 1;
    if (elementExecutor == &ScalarArray<2, T>)
        return 2;
    if (elementExecutor == &ScalarArray<4, T>)
        return 4;
    if (elementExecutor == &ScalarArray<8, T>)
        return 8;
    return 0;
}

// A scalar of the run (the offset from the object) as a piece after the run
// step at head; returns the stream bytes it takes.
int32_t AddRunPiece(dynamic_array<PlannedWrite>& plan, size_t head, int32_t size, int32_t offset, int32_t at)
{
    PlannedWrite piece;
    piece.offset = offset;
    piece.at = at;
    piece.bytes = size < 4 ? 4 : size;
    if (size < 4)
    {
        piece.kind = size == 1 ? kPlannedPieceByte : kPlannedPieceShort;
        // Its padding goes by the stream position.
        plan[head].size = 1;
    }
    else
    {
        PlannedWrite& last = plan.back();
        if (plan.size() - 1 > head && last.kind == kPlannedPieceCopy && last.offset + last.bytes == offset)
        {
            last.bytes += size;
            return size;
        }
        piece.kind = kPlannedPieceCopy;
    }
    plan.push_back(piece);
    return piece.bytes;
}

// Turns the run at head into a copy when its memory has the stream's layout
// and it ends with a value of 4 or 8 bytes (the copy reads no further than
// the run's last field); its pieces are then the 1- and 2-byte values.
void MakeRunCopy(dynamic_array<PlannedWrite>& plan, size_t head)
{
    const size_t end = plan.size();
    if (end == head + 1 || plan[end - 1].kind != kPlannedPieceCopy)
        return;
    const int32_t start = plan[head + 1].offset;
    for (size_t piece = head + 1; piece < end; ++piece)
        if (plan[piece].offset - start != plan[piece].at)
            return;
    plan[head].kind = kPlannedRunCopy;
    plan[head].offset = start;
    size_t kept = head + 1;
    for (size_t piece = head + 1; piece < end; ++piece)
        if (plan[piece].kind != kPlannedPieceCopy)
            plan[kept++] = plan[piece];
    plan.resize(kept);
    plan[head].pieces = uint32_t(kept - 1 - head);
}

void PlanWrites(SerializationCommandList& list)
{
    typedef BinaryStreamWriter W;
    const SerializationCommand* commands = list.commands.begin();
    const uint32_t count = uint32_t(list.commands.size());
    dynamic_array<PlannedWrite>& plan = list.writePlan;
    plan.clear();
    bool planned = false;
    for (uint32_t i = 0; i < count;)
    {
        const SerializationCommand& command = commands[i];
        PlannedWrite step;
        step.first = i;
        step.count = 1;
        step.offset = command.fieldOffset;
        const int32_t lone = ScalarFieldSize<W>(command.executor);
        if (command.runExecutor == &PlainRun<W> || command.runExecutor == &PlainBlock<W> ||
            (lone != 0 && command.runExecutor == nullptr))
        {
            step.kind = kPlannedRun;
            step.count = lone != 0 && command.runExecutor == nullptr ? 1 : uint32_t(command.runCommands);
            const size_t head = plan.size();
            plan.push_back(step);
            int32_t at = 0;
            if (step.count == 1)
                at += AddRunPiece(plan, head, lone, command.fieldOffset, at);
            else
                for (uint32_t part = i; part < i + step.count; ++part)
                    if (commands[part].runFieldSize != 0)
                        at += AddRunPiece(plan, head, commands[part].runFieldSize, commands[part].runFieldOffset, at);
            plan[head].bytes = at;
            plan[head].pieces = uint32_t(plan.size() - 1 - head);
            MakeRunCopy(plan, head);
            for (size_t piece = head + 1; piece < plan.size(); ++piece)
                if (plan[piece].kind == kPlannedPieceCopy)
                    plan[piece].kind = plan[piece].bytes == 4    ? kPlannedPieceCopy4
                                       : plan[piece].bytes == 8  ? kPlannedPieceCopy8
                                       : plan[piece].bytes == 16 ? kPlannedPieceCopy16
                                                                 : kPlannedPieceCopy;
            i += step.count;
            planned = true;
            continue;
        }
        const int32_t elementSize = ScalarArrayElementSize<W>(command.elementExecutor);
        if (command.runExecutor != nullptr &&
            command.runExecutor == ScalarArrayFieldExecutor<W>(command.elementExecutor) &&
            command.listArrayOffset < 0 && elementSize != 0)
            step.kind = elementSize == 1   ? kPlannedArray1
                        : elementSize == 2 ? kPlannedArray2
                        : elementSize == 4 ? kPlannedArray4
                                           : kPlannedArray8;
        else if (command.executor == &StringField<W>)
            step.kind = kPlannedString;
        else if (command.executor == &ReferenceField<W>)
            step.kind = kPlannedReference;
        else
        {
            const uint32_t left = count - i - 1;
            const uint32_t subCommands =
                command.subCommandCount < 0
                    ? 0
                    : (uint32_t(command.subCommandCount) < left ? uint32_t(command.subCommandCount) : left);
            step.kind = kPlannedCommands;
            step.count = 1 + subCommands;
            if (!plan.empty() && plan.back().kind == kPlannedCommands && plan.back().first + plan.back().count == i)
                plan.back().count += step.count;
            else
                plan.push_back(step);
            i += step.count;
            continue;
        }
        plan.push_back(step);
        planned = true;
        i += 1;
    }
    if (!planned)
    {
        plan.clear();
        return;
    }
    PlannedWrite last;
    last.kind = kPlannedEnd;
    plan.push_back(last);
}

constexpr int32_t kRunBufferBytes = 128;

template <class Field> inline Field LoadField(const uint8_t* base, int32_t offset)
{
    Field field;
    std::memcpy(&field, base + offset, sizeof(field));
    return field;
}

inline void WritePiece(const PlannedWrite& piece, const uint8_t* base, uint8_t* out)
{
    const uint8_t* from = base + piece.offset;
    uint8_t* to = out + piece.at;
    switch (piece.kind)
    {
    case kPlannedPieceByte:
        std::memset(to, 0, 4);
        to[0] = from[0];
        break;
    case kPlannedPieceShort:
        std::memset(to, 0, 4);
        std::memcpy(to, from, 2);
        break;
    case kPlannedPieceCopy4:
        std::memcpy(to, from, 4);
        break;
    case kPlannedPieceCopy8:
        std::memcpy(to, from, 8);
        break;
    case kPlannedPieceCopy16:
        std::memcpy(to, from, 16);
        break;
    default:
        CopyElements(to, from, size_t(piece.bytes));
        break;
    }
}

// The run's stream bytes at out.
inline void WriteRunBytes(const PlannedWrite& run, const uint8_t* base, uint8_t* out)
{
    if (run.kind == kPlannedRunCopy)
        CopyElements(out, base + run.offset, size_t(run.bytes));
    const PlannedWrite* end = &run + 1 + run.pieces;
    for (const PlannedWrite* piece = &run + 1; piece < end; ++piece)
        WritePiece(*piece, base, out);
}

// Where the run goes when it lies in the current block (and, when its
// padding needs one, starts at a multiple of 4, as its commands would pad
// it); null otherwise.
inline uint8_t* RunInPlace(const PlannedWrite& run, BlockCacheWriter& cache)
{
    return run.size == 0 || (cache.GetPosition() & 3) == 0 ? cache.WriteInPlace(uint64_t(run.bytes)) : nullptr;
}

// The step's commands, on the object's own fields.
[[gnu::noinline]] void RunStepCommands(const SerializationCommandList& list, const PlannedWrite& step,
                                       BinaryStreamWriter& writer, System::Object* object,
                                       const Nakri::ClassInfo* klass)
{
    CommandExecutionContext context;
    context.targetObject = object;
    context.targetClass = klass;
    context.transfer = &writer;
    const SerializationCommand* first = list.commands.begin() + step.first;
    RunSerializationCommands(first, first + step.count, context);
}

// A run that does not lie in the current block, or that does not start at a
// multiple of 4 while its padding needs one.
[[gnu::noinline]] void WriteRunAcrossBlocks(const SerializationCommandList& list, const PlannedWrite& run,
                                            BinaryStreamWriter& writer, System::Object* object,
                                            const Nakri::ClassInfo* klass)
{
    BlockCacheWriter& cache = writer.GetCacheWriter();
    if ((run.size == 0 || (cache.GetPosition() & 3) == 0) && run.bytes <= kRunBufferBytes)
    {
        // The same bytes, in one write.
        uint8_t buffer[kRunBufferBytes];
        WriteRunBytes(run, reinterpret_cast<const uint8_t*>(object), buffer);
        cache.Write(buffer, uint64_t(run.bytes));
        return;
    }
    RunStepCommands(list, run, writer, object, klass);
}

template <size_t N> inline void WriteScalarArrayField(BinaryStreamWriter& writer, const uint8_t* base, int32_t offset)
{
    System::Array* array = LoadField<System::Array*>(base, offset);
    WriteScalarElements<N>(writer, array, array != nullptr ? array->GetLength() : 0);
}

template <size_t N, class T> TransferCommandTableEntry ScalarRow(const Nakri::ClassInfo* klass, uint32_t metaFlags)
{
    return {klass, &ScalarField<N, T>, &ScalarArray<N, T>, &ScalarFixedBuffer<N, T>, metaFlags, false};
}

template <class T> void FillTable(TransferCommandTable& table)
{
    // Rows 1 to 27 by the row's width; the others wait for their executors.
    const size_t kRowWidth[] = {4, 1, 4, 0, 0, 0, 0, 0, 0, 1, 2, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 8};
    for (size_t row = 0; row < sizeof(kRowWidth) / sizeof(kRowWidth[0]) && row < table.rows.size(); ++row)
    {
        TransferCommandTableEntry& entry = table.rows[row];
        TransferCommandTableEntry filled = entry;
        switch (kRowWidth[row])
        {
        case 1:
            filled = ScalarRow<1, T>(entry.klass, entry.extraMetaFlags);
            break;
        case 2:
            filled = ScalarRow<2, T>(entry.klass, entry.extraMetaFlags);
            break;
        case 4:
            filled = ScalarRow<4, T>(entry.klass, entry.extraMetaFlags);
            break;
        case 8:
            filled = ScalarRow<8, T>(entry.klass, entry.extraMetaFlags);
            break;
        default:
            break;
        }
        entry = filled;
    }
    // Row 4.
    if (table.rows.size() > 3)
    {
        table.rows[3].fieldExecutor = &StringField<T>;
        table.rows[3].arrayExecutor = &StringArray<T>;
    }
    table.callbackExecutor = &Callback<T>;
    table.arrayFieldExecutor = &ArrayField<T>;
    table.nestedClassExecutor = &NestedClass;
    table.arrayOfClassesExecutor = &ArrayOfClasses<T>;
    table.referenceEntry.fieldExecutor = &ReferenceField<T>;
    table.referenceEntry.arrayExecutor = &ReferenceArray<T>;
}
} // namespace

void FillBinaryTransferCommandTable(TransferCommandTable& table, int32_t kind)
{
    switch (kind)
    {
    case kCommandKeyStreamReader:
        FillTable<BinaryStreamReader>(table);
        break;
    case kCommandKeyStreamReaderSwapped:
        FillTable<BinaryStreamReaderSwapped>(table);
        break;
    case kCommandKeyStreamWriter:
        FillTable<BinaryStreamWriter>(table);
        break;
    default:
        break;
    }
}

void PlanPlainFieldRuns(SerializationCommandList& list, SerializationCommandKey key)
{
    SerializationCommand* first = list.commands.begin();
    SerializationCommand* end = list.commands.end();
    switch (key)
    {
    case kCommandKeyStreamReader:
        PlanRuns<BinaryStreamReader>(first, end);
        break;
    case kCommandKeyStreamReaderSwapped:
        PlanRuns<BinaryStreamReaderSwapped>(first, end);
        break;
    case kCommandKeyStreamWriter:
        PlanRuns<BinaryStreamWriter>(first, end);
        PlanWrites(list);
        break;
    default:
        break;
    }
}

void RunWritePlan(const SerializationCommandList& list, BinaryStreamWriter& writer, System::Object* object,
                  const Nakri::ClassInfo* klass)
{
    // Each step's code jumps to the next step's itself (labels as values, a
    // GNU extension): a jump per kind of step, mostly going where it went for
    // the object before, is well predicted; one dispatch shared by all steps
    // was not. In the order of the kinds.
    static const void* const kStepCode[] = {
        &&end,    &&commands, &&runCopy,   &&run,        &&string,    &&reference,  &&array1,     &&array2,
        &&array4, &&array8,   &&pieceByte, &&pieceShort, &&pieceCopy, &&pieceCopy4, &&pieceCopy8, &&pieceCopy16};
    static_assert(kPlannedEnd == 0 && kPlannedCommands == 1 && kPlannedRunCopy == 2 && kPlannedRun == 3 &&
                  kPlannedString == 4 && kPlannedReference == 5 && kPlannedArray1 == 6 && kPlannedArray8 == 9 &&
                  kPlannedPieceByte == 10 && kPlannedPieceCopy == 12 && kPlannedPieceCopy16 == 15);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(object);
    // Where the current run's pieces go.
    uint8_t* out = nullptr;
    // The plan ends with its end step; a run's pieces follow it.
    const PlannedWrite* step = list.writePlan.begin();
#define CORVA_NEXT_PLANNED_WRITE() goto* kStepCode[(++step)->kind]
    goto* kStepCode[step->kind];
runCopy:
    out = RunInPlace(*step, writer.GetCacheWriter());
    if (out == nullptr) [[unlikely]]
        goto runAcrossBlocks;
    CopyElements(out, base + step->offset, size_t(step->bytes));
    CORVA_NEXT_PLANNED_WRITE();
run:
    out = RunInPlace(*step, writer.GetCacheWriter());
    if (out == nullptr) [[unlikely]]
        goto runAcrossBlocks;
    CORVA_NEXT_PLANNED_WRITE();
runAcrossBlocks:
    WriteRunAcrossBlocks(list, *step, writer, object, klass);
    step += step->pieces;
    CORVA_NEXT_PLANNED_WRITE();
pieceByte:
    std::memset(out + step->at, 0, 4);
    out[step->at] = base[step->offset];
    CORVA_NEXT_PLANNED_WRITE();
pieceShort:
    std::memset(out + step->at, 0, 4);
    std::memcpy(out + step->at, base + step->offset, 2);
    CORVA_NEXT_PLANNED_WRITE();
pieceCopy4:
    std::memcpy(out + step->at, base + step->offset, 4);
    CORVA_NEXT_PLANNED_WRITE();
pieceCopy8:
    std::memcpy(out + step->at, base + step->offset, 8);
    CORVA_NEXT_PLANNED_WRITE();
pieceCopy16:
    std::memcpy(out + step->at, base + step->offset, 16);
    CORVA_NEXT_PLANNED_WRITE();
pieceCopy:
    CopyElements(out + step->at, base + step->offset, size_t(step->bytes));
    CORVA_NEXT_PLANNED_WRITE();
string:
    WriteString(writer, LoadField<const System::String*>(base, step->offset));
    CORVA_NEXT_PLANNED_WRITE();
reference:
    WriteReference(writer, LoadField<const System::Object*>(base, step->offset));
    CORVA_NEXT_PLANNED_WRITE();
array1:
    WriteScalarArrayField<1>(writer, base, step->offset);
    CORVA_NEXT_PLANNED_WRITE();
array2:
    WriteScalarArrayField<2>(writer, base, step->offset);
    CORVA_NEXT_PLANNED_WRITE();
array4:
    WriteScalarArrayField<4>(writer, base, step->offset);
    CORVA_NEXT_PLANNED_WRITE();
array8:
    WriteScalarArrayField<8>(writer, base, step->offset);
    CORVA_NEXT_PLANNED_WRITE();
commands:
    RunStepCommands(list, *step, writer, object, klass);
    CORVA_NEXT_PLANNED_WRITE();
#undef CORVA_NEXT_PLANNED_WRITE
end:
    return;
}

void BuildTransferCommandTable(TransferCommandTable& table, int32_t kind)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    s_BooleanClass = common != nullptr ? common->boolean : nullptr;
    auto corlib = [&](const Nakri::ClassInfo* CommonScriptingClasses::*member)
    { return common != nullptr ? common->*member : nullptr; };
    const struct
    {
        const Nakri::ClassInfo* klass;
        uint32_t metaFlags;
    } rows[] = {
        {corlib(&CommonScriptingClasses::int32), 0},
        {corlib(&CommonScriptingClasses::boolean), 0x100},
        {corlib(&CommonScriptingClasses::single), 0},
        {corlib(&CommonScriptingClasses::string), 0},
        {core.Class(kCoreVector3), 0},
        {core.Class(kCoreVector2), 0},
        {core.Class(kCoreQuaternion), 0},
        {core.Class(kCoreColor), 0},
        {core.Class(kCoreBounds), 0},
        {corlib(&CommonScriptingClasses::byte), 0},
        {corlib(&CommonScriptingClasses::int16), 0},
        {corlib(&CommonScriptingClasses::int64), 0},
        {corlib(&CommonScriptingClasses::charClass), 0x2000000},
        {core.Class(kCoreVector4), 0},
        {core.Class(kCoreRect), 0},
        {core.Class(kCoreMatrix4x4), 0},
        {core.Class(kCoreColor32), 0},
        {core.Class(kCoreLayerMask), 0},
        {core.Class(kCorePropertyName), 0},
        {core.Class(kCoreAnimationCurve), 0},
        {core.Class(kCoreGradient), 0},
        {core.Class(kCoreRectOffset), 0},
        {corlib(&CommonScriptingClasses::sByte), 0},
        {corlib(&CommonScriptingClasses::uInt16), 0},
        {corlib(&CommonScriptingClasses::uInt32), 0},
        {corlib(&CommonScriptingClasses::uInt64), 0},
        {corlib(&CommonScriptingClasses::doubleClass), 0},
    };
    table.rows.clear();
    table.callbackExecutor = nullptr;
    table.arrayFieldExecutor = nullptr;
    table.nestedClassExecutor = nullptr;
    table.arrayOfClassesExecutor = nullptr;
    for (const auto& row : rows)
        table.rows.push_back(TransferCommandTableEntry{row.klass, nullptr, nullptr, nullptr, row.metaFlags, false});
    if (GetIIMGUI() != nullptr)
        table.rows.push_back(
            TransferCommandTableEntry{FindScriptingClassInAssembly(kCorvaEngineImageName, "CorvaEngine", "GUIStyle"),
                                      nullptr, nullptr, nullptr, 0, true});
    table.referenceEntry = TransferCommandTableEntry{core.Class(kCoreObject), nullptr, nullptr, nullptr, 0, true};
    FillBinaryTransferCommandTable(table, kind);
    FillTypeTreeTransferCommandTable(table, kind);
    FillValueTransferRows(table, kind);
}
