/*
 * Hands text assets, scripts and script components to a SerializedFileWriter and keeps, by
 * instance ID, the script type index each script was given. AddScriptComponent looks its script up
 * in that map, so scripts have to come before their components.
 */
#include "tools/DataBuilder/ScriptObjectWriter.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

void ScriptObjectWriter::AddTextAsset(TextAsset& asset, int64_t localIdentifier)
{
    m_Writer.AddObject(asset, localIdentifier);
}

void ScriptObjectWriter::AddScript(MonoScript& script, int64_t localIdentifier)
{
    // File index 0 in the script type entry means this file itself.
    m_Writer.AddObject(script, localIdentifier);
    // One script type entry per script asset, shared by its components.
    m_Scripts[script.GetInstanceID()] = AddedScript{localIdentifier, m_Writer.AddScriptType(0, localIdentifier)};
}

bool ScriptObjectWriter::AddScriptComponent(MonoBehaviour& behaviour, int64_t localIdentifier)
{
    // Looking up 0 is harmless, and the next test refuses it whatever the map holds.
    const auto script = m_Scripts.find(behaviour.GetScriptInstanceID());
    if (behaviour.GetScriptInstanceID() == 0 || script == m_Scripts.end())
    {
        LogReportFormat(kLogModeError, behaviour.GetInstanceID(),
                        "The script component %lld does not refer to a script asset of its file",
                        static_cast<long long>(localIdentifier));
        return false;
    }
    // The index ties the component to its script's entry in the script type table.
    m_Writer.AddObject(behaviour, localIdentifier, script->second.scriptTypeIndex);
    return true;
}
