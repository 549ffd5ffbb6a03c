/*
 * Declares the table of tag, layer and sorting layer names and defines how it is stored. Transfer
 * picks a path at compile time: reading resets the table to the builtin names and registers the
 * stored ones on top, writing collects user tags and all layer slots into plain arrays. Tag and
 * layer numbers are not stored themselves; they follow from the position in those arrays, so the
 * order of the elements is part of the format.
 */
#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <cstdio>
#include <map>

struct SortingLayerEntry
{
    core::string name;
    // ID 0 marks the "Default" layer, so a new entry starts at 1 and is not mistaken for it.
    uint32_t uniqueID = 1;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    static constexpr bool kMightContainPPtr = false;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(uniqueID);
        transfer.Align();
    }
};

// Owns the names of tags, layers and sorting layers; game objects and
// renderers store only their numbers.
class TagManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)

public:
    static constexpr int32_t kLayerCount = 32;
    static constexpr int32_t kFirstUserLayer = 8;
    // Stored tags are numbered from here by position, well above the builtin numbers 0 to 7, so
    // that the writer can tell the two groups apart by number alone.
    static constexpr uint32_t kFirstUserTag = 20000;
    static constexpr uint32_t kLastUserTag = 30000;

    TagManager(MemLabel label, ObjectCreationMode mode);
    ~TagManager() override;

    void Reset() override;
    bool GetConstantClassFlag() const override { return true; }

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // An existing name or number keeps its mapping (duplicates are logged).
    void RegisterDefaultTag(uint32_t number, const core::string& name);
    // The index must be below 32; a larger one is reported and nothing is registered.
    void RegisterDefaultLayer(uint32_t index, const core::string& name);

    // -1 for an unknown name.
    int32_t StringToTag(const core::string& name) const;
    // The empty string for an unknown number.
    const core::string& TagToString(uint32_t number) const;
    // -1 for an unknown name.
    int32_t StringToLayer(const core::string& name) const;
    // Reports an index of 32 or more and gives the empty string.
    const core::string& LayerToString(uint32_t index) const;

    // 0 for the empty name and for an unknown one.
    uint32_t GetSortingLayerUniqueIDFromName(const core::string& name) const;
    // Position relative to "Default": negative for layers drawn before it.
    int32_t GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerIDValid(uint32_t uniqueID) const;
    // Does not refresh GetDefaultSortingLayerIndex.
    void AddDefaultSortingLayerIfMissing();

    // The order of the list is the drawing order, and the "Default" layer is one of its entries.
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

private:
    // The three maps allocate under the label Resource.
    template <class T> using ResourceAllocator = stl_allocator<T, kMemResource>;
    typedef std::map<core::string, int32_t, std::less<core::string>,
                     ResourceAllocator<std::pair<const core::string, int32_t>>>
        NameToNumberMap;
    typedef std::map<uint32_t, core::string, std::less<uint32_t>,
                     ResourceAllocator<std::pair<const uint32_t, core::string>>>
        NumberToNameMap;

    template <class TransferFunction> void ReadFields(TransferFunction& transfer);
    template <class TransferFunction> void WriteFields(TransferFunction& transfer);
    void UpdateDefaultSortingLayerIndex();

    // Registration fills both tag maps, but each keeps its own first entry for a key, so a name
    // may lead to another number than the one that gives it.
    NameToNumberMap m_TagNames;
    NumberToNameMap m_TagNumbers;
    NameToNumberMap m_LayerNames;
    // Indexed by layer number; an empty string is a layer without a name.
    core::string m_LayerNamesByIndex[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    // Position in m_SortingLayers of the entry with ID 0, cached because sorting values are
    // counted from it. It must be refreshed whenever the list changes.
    int32_t m_DefaultSortingLayerIndex;
};

template <class TransferFunction> void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version written now; ReadFields still accepts version 1, which had separate layer
    // fields.
    transfer.SetVersion(2);
    // Names only: nothing for the reference visitor.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else if constexpr (TransferFunction::IsReading())
        ReadFields(transfer);
    else
        WriteFields(transfer);
}

template <class TransferFunction> void TagManager::ReadFields(TransferFunction& transfer)
{
    // Registration never replaces a name, so names from before the load have to go first. This
    // also brings the builtin names back.
    Reset();

    dynamic_array<core::string> tags;
    transfer.Transfer(tags, "tags");
    // Asked right after the field, since the answer is about the last one read. A missing field
    // registers no tags; otherwise the third element, i = 2, becomes tag 20002.
    const bool tagsRead = transfer.DidReadLastField();
    transfer.Align();
    if (tagsRead)
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterDefaultTag(kFirstUserTag + static_cast<uint32_t>(i), tags[i]);

    if (transfer.IsVersion(1))
    {
        // The first layout: one field per layer.
        for (int32_t i = 0; i < kLayerCount; ++i)
        {
            // Fields 0 to 7 are called "Builtin Layer" and 8 to 31 "User Layer". The longest name
            // has 15 characters, so the buffer is ample.
            char fieldName[64];
            std::snprintf(fieldName, sizeof(fieldName), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
            // Read into a copy: a name written straight into the slot would be missing from
            // m_LayerNames, and registration would find the slot taken. Builtin fields are
            // transferred too, but their values are dropped.
            core::string layer(m_LayerNamesByIndex[i]);
            transfer.Transfer(layer, fieldName);
            if (i >= kFirstUserLayer && transfer.DidReadLastField())
                RegisterDefaultLayer(static_cast<uint32_t>(i), layer);
        }
    }
    else
    {
        dynamic_array<core::string> layers;
        layers.assign(m_LayerNamesByIndex, m_LayerNamesByIndex + kLayerCount);
        transfer.Transfer(layers, "layers");
        const bool layersRead = transfer.DidReadLastField();
        transfer.Align();
        if (layersRead)
        {
            // The stored array may have any length. With 40 elements the count is 32 and layers 8
            // to 31 are registered; with 8 or fewer none are.
            const size_t count = layers.size() < size_t(kLayerCount) ? layers.size() : size_t(kLayerCount);
            for (size_t i = kFirstUserLayer; i < count; ++i)
                RegisterDefaultLayer(static_cast<uint32_t>(i), layers[i]);
        }
    }

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    transfer.Align();
    // The order matters: adding the entry can shift the list, and the index is taken from the
    // final list.
    AddDefaultSortingLayerIfMissing();
    UpdateDefaultSortingLayerIndex();
}

template <class TransferFunction> void TagManager::WriteFields(TransferFunction& transfer)
{
    const bool leaveOutUnnamed = (transfer.GetFlags() & kTransferFileData) != 0;
    dynamic_array<core::string> tags;
    // The map is sorted by number, so this starts behind the builtin tags and collects user tags
    // in ascending order, 30000 included.
    for (NumberToNameMap::const_iterator it = m_TagNumbers.lower_bound(kFirstUserTag);
         it != m_TagNumbers.end() && it->first <= kLastUserTag; ++it)
        if (!(leaveOutUnnamed && it->second.empty()))
            tags.push_back(it->second);
    transfer.Transfer(tags, "tags");
    transfer.Align();

    dynamic_array<core::string> layers;
    // All 32 slots are written, builtin and empty ones too, because the reader takes the position
    // as the layer index.
    layers.assign(m_LayerNamesByIndex, m_LayerNamesByIndex + kLayerCount);
    transfer.Transfer(layers, "layers");
    transfer.Align();

    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    transfer.Align();
}

// The manager in slot 2; null when none is loaded.
TagManager* GetTagManager();
