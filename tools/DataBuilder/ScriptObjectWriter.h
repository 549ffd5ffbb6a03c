#pragma once

#include <cstdint>
#include <unordered_map>

class MonoBehaviour;
class MonoScript;
class SerializedFileWriter;
class TextAsset;

// Adds the script objects of a data file to its writer: text assets, script
// assets, and script components, whose type entry names their script asset.
//
//     ScriptObjectWriter scripts(writer);
//     scripts.AddScript(*script, 2);
//     scripts.AddScriptComponent(*behaviour, 7);
//
// A component's script must be a script asset added before it: the script
// type table refers to it by its identifier in this file.
class ScriptObjectWriter
{
public:
    explicit ScriptObjectWriter(SerializedFileWriter& writer) : m_Writer(writer) {}

    void AddTextAsset(TextAsset& asset, int64_t localIdentifier);
    void AddScript(MonoScript& script, int64_t localIdentifier);
    // False, reported, when the component's script is not a script asset of
    // this file; nothing is added then.
    bool AddScriptComponent(MonoBehaviour& behaviour, int64_t localIdentifier);

private:
    SerializedFileWriter& m_Writer;
    // Script asset instance ID to its identifier and script type index.
    struct AddedScript
    {
        int64_t localIdentifier;
        int16_t scriptTypeIndex;
    };
    std::unordered_map<int32_t, AddedScript> m_Scripts;
};
