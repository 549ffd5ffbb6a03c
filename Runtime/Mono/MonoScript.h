#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Mono/TextAsset.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
}

class MonoScriptCache;

// The script asset: names a managed class by assembly file name, namespace
// and class name (outer classes first, joined by "/", for a nested class),
// and holds the class's shared cache once the class is resolved. Its text
// stays empty and is not stored.
class MonoScript : public TextAsset
{
    CORVA_DECLARE_OBJECT_CLASS(MonoScript, TextAsset)

public:
    MonoScript(MemLabel label, ObjectCreationMode mode);
    ~MonoScript() override;

    void CleanupBeforeDestroy() override;
    // Resolves the class unless the mode has bit 2.
    void AfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override;
    bool GetConstantClassFlag() const override { return true; }
    virtual const core::string& GetScriptClassName() const { return m_ClassName; }

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The script asset for a class that has none: registered with the script
    // manager and resolved. Null for a null class.
    static MonoScript* InitFromClass(const Nakri::ClassInfo* klass);

    // Looks the class up again and takes its cache, a missing class included.
    void Rebuild();

    // Null until resolved, and for a missing class.
    const Nakri::ClassInfo* GetClass() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The cache's kind; -1 without a cache.
    int32_t GetScriptKind() const;
    // "Namespace.Class", or the class name alone without a namespace.
    core::string GetScriptFullName() const;

    const core::string& GetNamespace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // What a script asset is made with; the class is resolved by Rebuild.
    void SetNames(const core::string& className, const core::string& nameSpace, const core::string& assemblyName);
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    void SetEditorScript(bool editor) { m_IsEditorScript = editor; }

private:
    void ReleaseCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};
