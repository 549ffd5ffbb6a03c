#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"

#include <map>

class Shader;

// Every shader the build made findable by name, with that name; the reverse
// lookup is rebuilt from it after every read.
struct NameToObjectMap
{
    typedef std::map<PPtr<Shader>, core::string, std::less<PPtr<Shader>>,
                     stl_allocator<std::pair<const PPtr<Shader>, core::string>, kMemShader>>
        ObjectToName;
    typedef std::multimap<core::string, PPtr<Shader>, std::less<core::string>,
                          stl_allocator<std::pair<const core::string, PPtr<Shader>>, kMemShader>>
        NameToObject;

    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;

    // Equal names keep the order of their instance IDs.
    void RebuildNameToObject();

    static const char* GetTypeString() { return "NameToObjectMap"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The global manager that finds shaders by name (game-manager slot 4).
class ScriptMapper : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The transfer option that leaves the map out unless shaders are preloaded.
    static constexpr uint32_t kTransferOptionMapNeedsPreload = 2;

    ScriptMapper(MemLabel label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // The shader of the name; when none, the shader of its legacy name's
    // current name; null otherwise.
    Shader* FindShader(const core::string& name) const;
    // Among live shaders of the name the last that is not hidden, a hidden
    // one only when it is the first found.
    Shader* FindShaderInMap(const core::string& name) const;

    // Registers a shader under a name; a shader already registered keeps its
    // first name.
    void AddShader(Shader& shader, const core::string& name);

    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool m_PreloadShaders = false;

private:
    NameToObjectMap m_Shaders;
};

// Null before the game managers are loaded.
ScriptMapper* GetScriptMapper();

// The current name of an old built-in shader name, or null.
const char* TranslateLegacyShaderName(const core::string& name);

template <class TransferFunction> void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // Keys change: the map is rebuilt in the new order.
        ObjectToName remapped;
        for (const auto& [shader, name] : m_ObjectToName)
        {
            int32_t instanceID = shader.GetInstanceID();
            TransferPPtr(instanceID, transfer);
            remapped.insert(std::make_pair(PPtr<Shader>(instanceID), name));
        }
        m_ObjectToName.swap(remapped);
        RebuildNameToObject();
    }
    else
    {
        if constexpr (TransferFunction::IsReading())
            m_ObjectToName.clear();
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if constexpr (TransferFunction::IsReading())
            RebuildNameToObject();
    }
}

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Decided on the in-memory value, before the field itself is read.
    if ((transfer.GetFlags() & kTransferOptionMapNeedsPreload) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}
