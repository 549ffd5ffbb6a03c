#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Object;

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
    };

    // False, reported with the name, when the name is taken: two assets
    // under one name would make references ambiguous.
    bool Add(const std::string& name, Object& object, const std::string& resourcePath = std::string());
    // Null when no asset has that name.
    Object* Find(const std::string& name) const;
    // In the order added, which is the order they are written in.
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

    // Appends bytes to the stream file, 16-byte aligned; their offset there.
    uint64_t AppendStream(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& GetStream() const { return m_Stream; }

private:
    std::vector<Entry> m_Entries;
    std::vector<uint8_t> m_Stream;
};
