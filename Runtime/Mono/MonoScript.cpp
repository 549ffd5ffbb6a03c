/*
 * Keeps the names of a managed class, resolves them to the class and holds one reference to the
 * cache record shared by the users of that class. Transfer reads and writes the names; AfterLoad
 * and PrepareAfterLoad then lead to Rebuild, which turns names into a cache. InitFromClass goes
 * the other way and derives the names from a class before it resolves them. What is known of the
 * class itself is read through the cache, so it is as fresh as the last Rebuild.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingLookup.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"

#include <vector>

CORVA_IMPLEMENT_OBJECT_CLASS(MonoScript);

namespace
{
constexpr TransferMetaFlags kScriptFieldMetaFlags = 16;

// What layout versions 1 and below stored instead of the assembly's file name.
void ConvertAssemblyIdentifier(const core::string& identifier, core::string& assemblyName, core::string& nameSpace)
{
    // The two special identifiers also overwrite the namespace; the general case leaves it as it
    // was read. An identifier "CSharp", for example, becomes "Assembly - CSharp.dll".
    if (identifier == "Corva Engine Special")
    {
        assemblyName = "CorvaEngine.dll";
        nameSpace = "CorvaEngine";
    }
    else if (identifier == "Corva Editor Special")
    {
        assemblyName = "CorvaEditor.dll";
        nameSpace = "CorvaEditor";
    }
    else
        assemblyName = core::string("Assembly - ") + identifier + ".dll";
}
} // namespace

MonoScript::MonoScript(MemLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_PropertiesHash(), m_ScriptCache(nullptr), m_ClassName(label),
      m_Namespace(label), m_AssemblyName(label), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript() {}

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    // The text of the base class is not stored.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldMetaFlags);
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldMetaFlags);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldMetaFlags);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
    if constexpr (TransferFunction::IsConvertingReader())
    {
        // Runs after the regular fields, so a converted identifier replaces what was read into
        // m_AssemblyName. If the identifier is not in the data, the names stay as they are.
        if (transfer.IsVersionAtMost(1))
        {
            core::string identifier(kMemTempAlloc);
            if (transfer.Transfer(identifier, "m_AssemblyIdentifier"))
                ConvertAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
        }
    }
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(MonoScript);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

void MonoScript::ReleaseCache()
{
    // The member is cleared first, so the script never points at a record the call may free. A
    // second call passes null, which is ignored.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ReleaseScriptCache(cache);
}

void MonoScript::CleanupBeforeDestroy()
{
    // The reference must be given back here, as the destructor does not release it.
    ReleaseCache();
    Super::CleanupBeforeDestroy();
}

void MonoScript::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Mode 4, as InitFromClass passes it, has this bit clear and resolves the class; modes 2 and 6
    // skip it.
    if ((mode & 2) == 0)
        Rebuild();
}

void MonoScript::PrepareAfterLoad()
{
    Rebuild();
}

void MonoScript::Rebuild()
{
    // A null result is carried on: a missing class gets a record too, whose kind tells that it is
    // missing.
    const Nakri::ClassInfo* klass =
        FindScriptingClassInAssembly(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    // The old reference goes before the new one is taken. If this script was the last user, the
    // record is dropped and built afresh even for the same class; otherwise the stored one is
    // reused.
    ReleaseCache();
    m_ScriptCache = AcquireScriptCache(klass, this, m_ExecutionOrder);
}

const Nakri::ClassInfo* MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetClass() : nullptr;
}

int32_t MonoScript::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->GetScriptKind() : kScriptKindNotInitialized;
}

core::string MonoScript::GetScriptFullName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

// Changes the names only. A cache already held goes on describing the previous class until
// Rebuild.
void MonoScript::SetNames(const core::string& className, const core::string& nameSpace,
                          const core::string& assemblyName)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
}

MonoScript* MonoScript::InitFromClass(const Nakri::ClassInfo* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectFromType(GetTypeStatic(), 0, kMemScriptManager, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();

    // A nested class is found by its outer classes' names and the outermost one's namespace.
    std::vector<const Nakri::ClassInfo*> path;
    // The path runs from the inside out: Inner nested in Outer gives {Inner, Outer}. Read
    // backwards it yields "Outer/Inner", and path.back() is Outer, whose namespace is used.
    for (const Nakri::ClassInfo* c = klass; c != nullptr; c = c->GetDeclaringClass())
        path.push_back(c);
    core::string className(kMemScriptManager);
    for (auto c = path.rbegin(); c != path.rend(); ++c)
    {
        if (!className.empty())
            className += "/";
        className += (*c)->GetName();
    }
    const Nakri::Image* image = klass->GetImage();
    script->SetNames(className, core::string(path.back()->GetNamespace()),
                     core::string(image != nullptr ? image->GetName().c_str() : ""));
    script->m_IsEditorScript = false;
    script->m_PropertiesHash = Hash128();
    script->SetScript(core::string());
    if (ScriptingManager* manager = GetScriptingManager())
        manager->RegisterMonoScript(script->GetInstanceID());
    // The names must be set by now, since this call looks the class up by them.
    script->AfterLoad(4);
    return script;
}
