/*
 * Turns a tree of fields into a flat byte stream. Transfer hands each value to its
 * SerializeTraits, which call back into this class until scalars, counted arrays or raw blobs
 * reach the cache writer. No names, types or field sizes are stored, so a reader must visit the
 * same fields in the same order.
 */
#pragma once

#include "Runtime/Serialization/BlockCacheWriter.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"

// Writes an object's fields in visiting order, in this machine's byte order,
// with no description beside them. Set up the cache writer with
// GetCacheWriter().Begin(cacher), run the transfer, then CompleteWriting().
class BinaryStreamWriter : public TransferBase
{
public:
    // Target platform -2: the running player.
    static constexpr int32_t kRunningPlayer = -2;

    explicit BinaryStreamWriter(TransferOptionFlags flags = kNoTransferOptions, int32_t targetPlatform = kRunningPlayer)
        : TransferBase(flags), m_TargetPlatform(targetPlatform)
    {
    }

    static constexpr bool IsWriting() { return true; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    BlockCacheWriter& GetCacheWriter() { return m_Cache; }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    void Transfer(StreamingInfo& value, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        TransferStreamingInfo(value);
    }

    template <class T> void TransferBasicData(T& data) { m_Cache.Write(data); }

    // Stores a 32-bit count and then the elements: three uint16_t values take 4 + 6 bytes. An
    // empty container is a count of 0 alone, and no alignment is added here.
    template <class Container> void TransferSTLStyleArray(Container& data, TransferMetaFlags)
    {
        typedef ArrayTraits<Container> Traits;
        typedef typename Traits::element_type Element;
        int32_t count = static_cast<int32_t>(data.size());
        m_Cache.Write(count);
        if constexpr (Traits::kContiguous &&
                      (SerializeTraits<Element>::IsBasicType() || HasPlainStreamLayout<Element>()))
        {
            // Contiguous elements whose memory matches their stream form go out in one write.
            if (count != 0)
                m_Cache.Write(Traits::Data(data), uint64_t(count) * sizeof(Element));
        }
        else
        {
            // Set elements and map keys are const when iterated, but Transfer takes a mutable
            // reference; the cast bridges that.
            for (auto& element : data)
                Transfer(const_cast<std::remove_const_t<std::remove_reference_t<decltype(element)>>&>(element), "data");
        }
    }

    // Writes only the size; the bytes follow through TransferTypelessData, which must be given the
    // same size.
    void TransferTypeless(uint32_t* byteSize, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        m_Cache.Write(*byteSize);
    }
    void TransferTypelessData(uint32_t byteSize, const void* data);
    void TransferStreamingInfo(StreamingInfo& value);

    void Align() { m_Cache.Align(); }

private:
    int32_t m_TargetPlatform;
    BlockCacheWriter m_Cache;
};
