/*
 * Finds a scene's audio clips by name and describes the table and its entries to the managed
 * runtime. A table publishes itself through a static pointer in Awake and OnDestroy withdraws it,
 * so a caller first fetches the instance, which can be null, and then asks it for a clip. The
 * entries are plain data searched in list order on every request.
 */
#include "Game/Scripts/Echo/SoundTable.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/SerializedList.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo SoundTableEntry::s_Class{Nakri::DescribeClass<SoundTableEntry>("", "SoundTableEntry")};
constinit Nakri::ClassInfo SoundTable::s_Class{Nakri::DescribeClass<SoundTable>("", "SoundTable")};

SoundTable* SoundTable::s_Instance = nullptr;

SoundTableEntry* SoundTableEntry::New(System::String* name, CorvaEngine::AudioClip* clip)
{
    auto* entry = static_cast<SoundTableEntry*>(s_Class.New());
    if (entry == nullptr)
        Nakri::Raise(nullptr);
    entry->name = name;
    entry->clip = clip;
    return entry;
}

void SoundTable::OnDestroy()
{
    // Awake overwrites the pointer, so a second table may have taken over by now; the older one
    // must not clear its successor.
    if (s_Instance == this)
        s_Instance = nullptr;
}

CorvaEngine::AudioClip* SoundTable::GetClip(System::String* name)
{
    // A linear scan, so of two entries with the same name the lower index wins. A missing list and
    // null elements count as not found. A matching entry ends the search even if its clip is
    // unset, and then no warning is logged.
    if (entries != nullptr)
        for (int32_t i = 0; i < entries->Count(); ++i)
        {
            SoundTableEntry* entry = (*entries)[i];
            if (entry != nullptr && Nakri::StringMembers::Equals(entry->name, name))
                return entry->clip.Get();
        }
    System::String* message = Nakri::StringMembers::Concat(System::String::New(GameLiterals::MissingSoundPrefix), name,
                                                           System::String::New(GameLiterals::MissingSoundSuffix));
    CorvaEngine::Debug::LogWarning(message, this);
    return nullptr;
}

void SoundTable::Register(Nakri::ImageBuilder& image)
{
    image.Class<SoundTableEntry>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("name", &SoundTableEntry::name)
        .Field("clip", &SoundTableEntry::clip);
    // The list type of the table's entries field.
    RegisterSerializedList<SoundTableEntry*>(image);
    image.Class<SoundTable>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("entries", &SoundTable::entries)
        .Method<&SoundTable::get_Instance>("get_Instance")
        .Method<&SoundTable::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&SoundTable::OnDestroy>("OnDestroy", Nakri::kMethodPrivate)
        .Method<&SoundTable::GetClip>("GetClip");
}
} // namespace Game
