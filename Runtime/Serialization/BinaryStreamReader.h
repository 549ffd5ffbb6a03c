#pragma once

#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"

#include <type_traits>

// The fewest bytes an element of the type takes in a stream: a scalar its
// size, a string or container its count, a pair its two halves; a record may
// declare kMinimumStreamSize. A stored count is checked against it before
// anything is sized by the count.
template <class T> constexpr uint64_t MinimumStreamSize()
{
    if constexpr (SerializeTraits<T>::IsBasicType())
        return sizeof(T);
    else if constexpr (requires { T::kMinimumStreamSize; })
        return T::kMinimumStreamSize;
    else if constexpr (requires { typename SerializeTraits<T>::element_type; })
        return 4;
    else if constexpr (requires { typename SerializeTraits<T>::first_type; })
        return MinimumStreamSize<typename SerializeTraits<T>::first_type>() +
               MinimumStreamSize<typename T::second_type>();
    else
        return 1;
}

// The two stream readers share everything but the byte order; each is its own
// class so that the native one carries no per-scalar test.
template <class Derived, bool Swap> class BinaryStreamReaderBase : public TransferBase
{
public:
    BinaryStreamReaderBase(TransferOptionFlags flags, int32_t instanceID, MemLabel label)
        : TransferBase(flags, label), m_InstanceID(instanceID)
    {
    }

    static constexpr bool IsReading() { return true; }
    // The object being read, for the messages of class transfers.
    int32_t GetInstanceID() const { return m_InstanceID; }
    BlockCacheReader& GetCacheReader() { return m_Cache; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    template <class T> void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    void Transfer(StreamingInfo& value, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        TransferStreamingInfo(value);
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // A corrupt file may hold any byte; a bool may only hold 0 or 1.
            uint8_t byte = 0;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (Swap && sizeof(T) > 1)
                SwapBytes(data);
        }
    }

    template <class Container> void TransferSTLStyleArray(Container& data, TransferMetaFlags)
    {
        int32_t count = 0;
        TransferBasicData(count);
        TransferArrayElements(data, count);
    }
    // Most strings lie whole in the locked block: taken from there, in the
    // caller; the rest of the string reading stays out of line.
    void TransferSTLStyleArray(core::string& data, TransferMetaFlags)
    {
        int32_t count = 0;
        if constexpr (!Swap)
            if (const uint8_t* bytes = m_Cache.ReadCheckedCountedBytes(count))
            {
                data.assign(reinterpret_cast<const char*>(bytes), size_t(count));
                return;
            }
        TransferBasicData(count);
        if (count > 0)
            if (const uint8_t* bytes = m_Cache.ReadCheckedInPlace(uint64_t(count)))
            {
                data.assign(reinterpret_cast<const char*>(bytes), size_t(count));
                return;
            }
        TransferStringElements(data, count);
    }
    // The elements after a stored count.
    template <class Container> void TransferArrayElements(Container& data, int32_t count)
    {
        typedef ArrayTraits<Container> Traits;
        typedef typename Traits::element_type Element;
        constexpr bool kBasic = SerializeTraits<Element>::IsBasicType();
        if (!HasRoomFor(count, MinimumStreamSize<Element>()))
            count = 0;
        if constexpr (!Traits::kAssociative)
        {
            Traits::Resize(data, static_cast<size_t>(count), m_MemLabel);
            // Plain elements that need no swapping arrive in one read.
            if constexpr ((kBasic || HasPlainStreamLayout<Element>()) && (!Swap || sizeof(Element) == 1))
            {
                // A count that passed HasRoomFor checked these very bytes.
                if constexpr (MinimumStreamSize<Element>() == sizeof(Element))
                {
                    if (count != 0)
                        m_Cache.ReadCheckedBytes(Traits::Data(data), uint64_t(count) * sizeof(Element));
                }
                else if (count != 0)
                    m_Cache.ReadBytes(Traits::Data(data), uint64_t(count) * sizeof(Element));
            }
            else
            {
                Element* elements = Traits::Data(data);
                for (int32_t i = 0; i < count; ++i)
                    Transfer(elements[i], "data");
            }
        }
        else
        {
            data.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                Element element{};
                Transfer(element, "data");
                Traits::Insert(data, std::move(element));
            }
        }
    }

    [[gnu::noinline]] void TransferStringElements(core::string& data, int32_t count)
    {
        TransferArrayElements(data, count);
    }

    // Whether an array of the type arrives as its bytes in one read.
    template <class Element> static constexpr bool ReadsArrayAsBytes()
    {
        return (SerializeTraits<Element>::IsBasicType() || HasPlainStreamLayout<Element>()) &&
               (!Swap || sizeof(Element) == 1);
    }
    // Such an array, stored as TransferSTLStyleArray stores it, read straight
    // into the storage that allocate(count) returns for a count the stream
    // can hold; skipped when it returns null. The elements stored, 0 for a
    // refused count or no storage.
    template <class Element, class Allocate> uint32_t ReadArrayInto(Element*& data, Allocate&& allocate)
    {
        static_assert(ReadsArrayAsBytes<Element>());
        data = nullptr;
        int32_t count = 0;
        TransferBasicData(count);
        if (count == 0 || !HasRoomFor(count, MinimumStreamSize<Element>()))
            return 0;
        const uint64_t bytes = uint64_t(count) * sizeof(Element);
        data = allocate(uint32_t(count));
        if (data == nullptr)
            m_Cache.Skip(bytes);
        else if constexpr (MinimumStreamSize<Element>() == sizeof(Element))
            m_Cache.ReadCheckedBytes(data, bytes);
        else
            m_Cache.ReadBytes(data, bytes);
        return data != nullptr ? uint32_t(count) : 0;
    }

    void TransferTypeless(uint32_t* byteSize, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        TransferBasicData(*byteSize);
        if (!HasRoomFor(static_cast<int64_t>(*byteSize), 1))
            *byteSize = 0;
    }
    // Without a destination the bytes are skipped. Alignment follows even an
    // empty blob, as the writer and the type tree have it.
    void TransferTypelessData(uint32_t byteSize, void* data)
    {
        if (byteSize != 0)
        {
            if (data != nullptr)
                m_Cache.ReadBytes(data, byteSize);
            else
                m_Cache.Skip(byteSize);
        }
        m_Cache.Align();
    }
    void TransferStreamingInfo(StreamingInfo& value)
    {
        TransferBasicData(value.offset);
        TransferBasicData(value.size);
        Transfer(value.path, "path");
        m_Cache.Align();
    }

    void ReadDirect(void* data, uint64_t length) { m_Cache.ReadBytes(data, length); }
    void Align() { m_Cache.Align(); }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }

    template <class T> static void SwapBytes(T& data)
    {
        if constexpr (sizeof(T) == 2)
        {
            uint16_t v;
            std::memcpy(&v, &data, 2);
            v = __builtin_bswap16(v);
            std::memcpy(&data, &v, 2);
        }
        else if constexpr (sizeof(T) == 4)
        {
            uint32_t v;
            std::memcpy(&v, &data, 4);
            v = __builtin_bswap32(v);
            std::memcpy(&data, &v, 4);
        }
        else
        {
            static_assert(sizeof(T) == 8, "no swapped scalar of this size");
            uint64_t v;
            std::memcpy(&v, &data, 8);
            v = __builtin_bswap64(v);
            std::memcpy(&data, &v, 8);
        }
    }

    // A stored count is believed only when the elements can still be in the
    // range (each takes at least minimumSize bytes): a corrupt count must not
    // turn into a huge allocation. Reports the corrupted file otherwise.
    bool HasRoomFor(int64_t count, uint64_t minimumSize)
    {
        if (count == 0)
            return true;
        const uint64_t bytes = count < 0 ? UINT64_MAX : uint64_t(count) * minimumSize;
        return m_Cache.CheckBoundsHere(bytes);
    }

    int32_t m_InstanceID;
    BlockCacheReader m_Cache;
};

// Reads data written in this machine's byte order.
class BinaryStreamReader : public BinaryStreamReaderBase<BinaryStreamReader, false>
{
public:
    explicit BinaryStreamReader(TransferOptionFlags flags = kNoTransferOptions, int32_t instanceID = 0,
                                MemLabel label = kMemDynamicArray)
        : BinaryStreamReaderBase(flags, instanceID, label)
    {
    }
};

// Reads data of the other byte order, swapping every 2-, 4- and 8-byte scalar.
class BinaryStreamReaderSwapped : public BinaryStreamReaderBase<BinaryStreamReaderSwapped, true>
{
public:
    explicit BinaryStreamReaderSwapped(TransferOptionFlags flags = kNoTransferOptions, int32_t instanceID = 0,
                                       MemLabel label = kMemDynamicArray)
        : BinaryStreamReaderBase(flags, instanceID, label)
    {
    }
};
