/*
 * Keeps one set of names over two lists: entries, which the build writes from here, and objects
 * written elsewhere that can just be referred to. Both kinds of insertion ask Find first, and the
 * stream bytes collect in a separate buffer that is not tied to the names.
 */
#include "tools/DataBuilder/ContentAssets.h"

#include <cstdio>
#include <utility>

bool ContentAssets::Add(const std::string& name, Object& object, const std::string& resourcePath)
{
    if (Find(name) != nullptr)
    {
        std::fprintf(stderr, "corva-databuild: two content assets are named \"%s\"\n", name.c_str());
        return false;
    }
    Entry entry;
    entry.name = name;
    entry.object = &object;
    entry.resourcePath = resourcePath;
    m_Entries.push_back(std::move(entry));
    return true;
}

bool ContentAssets::AddRaw(const std::string& name, Object& standIn, int32_t classID, std::vector<uint8_t> data,
                           std::shared_ptr<TypeTree> tree)
{
    if (!Add(name, standIn))
        return false;
    // Add has just appended the entry, so back() is the one to complete; a taken name returns
    // earlier and leaves the list as it was.
    Entry& entry = m_Entries.back();
    entry.rawClassID = classID;
    entry.rawData = std::move(data);
    entry.rawTree = std::move(tree);
    return true;
}

bool ContentAssets::AddWritten(const std::string& name, Object& object)
{
    if (Find(name) != nullptr)
    {
        std::fprintf(stderr, "corva-databuild: two content assets are named \"%s\"\n", name.c_str());
        return false;
    }
    m_Written.emplace_back(name, &object);
    return true;
}

Object* ContentAssets::Find(const std::string& name) const
{
    for (const Entry& entry : m_Entries)
        if (entry.name == name)
            return entry.object;
    for (const auto& [written, object] : m_Written)
        if (written == name)
            return object;
    return nullptr;
}

uint64_t ContentAssets::AppendStream(const std::vector<uint8_t>& bytes)
{
    // Rounds the size up to a multiple of 16 and fills the gap with zeros: 20 bytes grow to 32,
    // while 32 stay 32.
    m_Stream.resize((m_Stream.size() + 15) & ~size_t(15), 0);
    const uint64_t offset = m_Stream.size();
    m_Stream.insert(m_Stream.end(), bytes.begin(), bytes.end());
    return offset;
}
