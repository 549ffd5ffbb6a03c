#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <set>
#include <type_traits>
#include <utility>

class Object;

// Answers, for each object reference visited, the instance ID it should hold.
class GenerateIDFunctor
{
public:
    virtual int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

// The reference visitor: runs an object's transfer, visiting only its object
// references, in field order. Each reference's instance ID goes to the
// functor together with the meta flags of the field and of every enclosing
// field; with write back the reference takes the functor's answer.
class PPtrRemapper : public TransferBase
{
public:
    PPtrRemapper(TransferOptionFlags flags, bool writeBack);

    static constexpr bool IsRemapPPtrTransfer() { return true; }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool IsWritingBack() const { return m_WriteBack; }

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }

    // One reference: the functor sees it with the current meta flags.
    void RemapInstanceID(int32_t& instanceID)
    {
        if (m_Functor == nullptr)
            return;
        const int32_t result = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = result;
    }

    template <class T> void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if constexpr (SerializeTraits<T>::MightContainPPtr())
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags)
    {
        Transfer(data, name, metaFlags);
    }
    void Transfer(StreamingInfo&, const char*, TransferMetaFlags = kNoTransferMetaFlags) {}

    template <class T> void TransferBasicData(T&) {}

    template <class Container> void TransferSTLStyleArray(Container& data, TransferMetaFlags)
    {
        typedef ArrayTraits<Container> Traits;
        typedef typename Traits::element_type Element;
        if constexpr (SerializeTraits<Element>::MightContainPPtr())
        {
            if constexpr (!Traits::kAssociative)
            {
                for (auto& element : data)
                    Transfer(element, "data");
            }
            else
            {
                // Keys may change: the elements are visited as copies and put back in order.
                dynamic_array<Element> elements(kMemTempAlloc);
                elements.reserve(data.size());
                for (const auto& element : data)
                    elements.push_back(Element(element));
                data.clear();
                for (Element& element : elements)
                {
                    Transfer(element, "data");
                    Traits::Insert(data, std::move(element));
                }
            }
        }
    }

    void TransferTypeless(uint32_t*, const char*, TransferMetaFlags = kNoTransferMetaFlags) {}
    void TransferTypelessData(uint32_t, const void*) {}
    void Align() {}

private:
    GenerateIDFunctor* m_Functor;
    TransferMetaFlags m_CurrentMetaFlags;
    bool m_WriteBack;
    dynamic_array<TransferMetaFlags> m_MetaFlags;
};

typedef std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSerialization>> InstanceIDSet;

// Collects every object reachable from the references it is given through
// fields whose meta flags carry kStrongPPtrMask. Each object is expanded once,
// when its ID first enters the set; expansion works through a list instead of
// recursion, so long chains of references do not deepen the native stack.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(InstanceIDSet* ids) : m_IDs(ids), m_Pending(kMemTempAlloc), m_Expanding(false) {}

    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    InstanceIDSet* m_IDs;
    dynamic_array<Object*> m_Pending;
    bool m_Expanding;
};

// The object and everything it reaches through strong references.
void CollectReferencedIDs(Object* object, InstanceIDSet& ids);
