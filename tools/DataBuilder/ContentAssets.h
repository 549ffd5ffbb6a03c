#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Object;
class TypeTree;

// The game's assets built from Content/ (clips, textures, sprite collections,
// fonts, text tables, materials), by the names that scene and prefab
// descriptions refer to them with ("Sounds/StepLeft"). All of them are
// written into one shared-assets file that every game scene references;
// an entry with a resource path is also found by Resources.Load under it.
//
//     ContentAssets assets;
//     AudioClip* clip = made.New<AudioClip>();
//     clip->m_Resource.m_Source = ContentAssets::kStreamFile;
//     clip->m_Resource.m_Offset = assets.AppendStream(oggBytes);
//     assets.Add("Sounds/StepLeft", *clip);
class ContentAssets
{
public:
    // The streamed-data file beside the assets file (clip sounds).
    static constexpr const char* kStreamFile = "resources.resource";

    struct Entry
    {
        std::string name;
        Object* object = nullptr;
        // Empty: not loadable by path.
        std::string resourcePath;
        // When set, the entry is written as these stored bytes of this class
        // with their type tree instead of by the object's own transfer; the
        // object stands for it in references. Shaders: their compiled code
        // is held only by what the shader writer wrote.
        int32_t rawClassID = 0;
        std::vector<uint8_t> rawData;
        std::shared_ptr<TypeTree> rawTree;
    };

    // False, reported with the name, when the name is taken: two assets
    // under one name would make references ambiguous.
    bool Add(const std::string& name, Object& object, const std::string& resourcePath = std::string());
    // An entry written raw (see Entry), with standIn referenced in its place.
    bool AddRaw(const std::string& name, Object& standIn, int32_t classID, std::vector<uint8_t> data,
                std::shared_ptr<TypeTree> tree);
    // An object written into the shared file by other means (a packed
    // level), referable by name; it is no entry. False when the name is
    // taken.
    bool AddWritten(const std::string& name, Object& object);
    // Null when no asset has that name.
    Object* Find(const std::string& name) const;
    // In the order added, which is the order they are written in.
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

    // Appends bytes to the stream file, 16-byte aligned; their offset there.
    uint64_t AppendStream(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& GetStream() const { return m_Stream; }

private:
    std::vector<Entry> m_Entries;
    std::vector<std::pair<std::string, Object*>> m_Written;
    std::vector<uint8_t> m_Stream;
};
