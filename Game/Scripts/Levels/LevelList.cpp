/*
 * Loads the level list prefab on first use and answers questions about its levels by index. The
 * static getters go through get_Instance, which clones the prefab, keeps the clone and runs Init
 * on it. Init filters and numbers the list in place, so indices handed out afterwards refer to the
 * kept levels only.
 */
#include "Game/Scripts/Levels/LevelList.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Resources.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Player/DamagedGameData.h"

#include <string>

namespace Game
{
using CorvaEngine::Object;

constinit Nakri::ClassInfo LevelList::s_Class{Nakri::DescribeClass<LevelList>("", "LevelList")};
LevelList* LevelList::s_Instance = nullptr;

LevelList* LevelList::get_Instance()
{
    if (!Object::IsAlive(s_Instance))
    {
        // Cleared first, so that a destroyed list cannot pass the null test below when the prefab
        // fails to load.
        s_Instance = nullptr;
        auto* prefab = Nakri::TryCast<CorvaEngine::GameObject>(
            CorvaEngine::Resources::Load(System::String::New(GameLiterals::LevelListResource)));
        if (prefab != nullptr)
        {
            CorvaEngine::GameObject* clone = Object::Instantiate(prefab);
            if (CorvaEngine::Application::get_isPlaying())
                Object::DontDestroyOnLoad(clone);
            // A prefab without a LevelList component leaves null here and ends in the same error
            // as a missing resource.
            s_Instance = clone->GetComponent<LevelList>();
        }
        // No list resource: the first use fails as any missing reference.
        if (s_Instance == nullptr)
        {
            // The list is in the built resources: without it they are damaged.
            const std::string reason =
                std::string("No level list resource '") + GameLiterals::LevelListResource + "' could be loaded";
            ReportDamagedGameData(reason.c_str());
            Nakri::RaiseNullReferenceException("No level list resource");
        }
        // Runs only for a list loaded here. A live list given to set_Instance is returned as it
        // is, so its Init is up to the caller.
        s_Instance->Init();
    }
    return s_Instance;
}

void LevelList::set_Instance(LevelList* value)
{
    s_Instance = value;
}

void LevelList::Init()
{
    // A second pass would add the collectibles to the count again.
    if (initialized)
        return;
    initialized = true;
    firstMarkedIndex = kNoMark;
    int32_t n = 1;
    Levels* list = levels.operator->();
    // The index moves on only for a kept level, because RemoveAt shifts the next one into place.
    // With A, excluded B and C, B is removed at 1 and C is then read at 1, getting index 1 and
    // number 2.
    for (int32_t i = 0; i < list->Count();)
    {
        CorvaEngine::Ref<Level> level((*list)[i]);
        if (level->excluded)
        {
            list->RemoveAt(i);
            continue;
        }
        // Levels with a custom name use up a number too: an unnamed third level is called III
        // whatever the first two are called.
        if (!level->HasCustomName())
            level->SetDefaultName(GameUtil::ToRoman(n));
        // The first markA level wins, while for markB below the last one does. Without a markA
        // level the index stays kNoMark; without a markB level it keeps its former value.
        if (level->markA && firstMarkedIndex == kNoMark)
            firstMarkedIndex = i;
        if (level->markB)
            secondMarkedIndex = i;
        // Counts levels whose text holds the marker, one for each, however often the marker
        // occurs.
        if (level->HasMarker())
            collectibleCount += 1;
        level->index = n - 1;
        n += 1;
        ++i;
    }
}

int32_t LevelList::get_LevelCount()
{
    return get_Instance()->levels->Count();
}

int32_t LevelList::get_FirstMarkedIndex()
{
    return get_Instance()->firstMarkedIndex;
}

int32_t LevelList::get_SecondMarkedIndex()
{
    return get_Instance()->secondMarkedIndex;
}

int32_t LevelList::get_CollectibleCount()
{
    return get_Instance()->collectibleCount;
}

Level* LevelList::GetLevel(int32_t index)
{
    Levels* list = get_Instance()->levels.operator->();
    // The range test makes a negative or too large index give null instead of a list error.
    return index >= 0 && index < list->Count() ? (*list)[index] : nullptr;
}

bool LevelList::IsExcluded(int32_t index)
{
    Level* level = GetLevel(index);
    return level != nullptr && CorvaEngine::Ref<Level>(level)->excluded;
}

void LevelList::Register(Nakri::ImageBuilder& image)
{
    // Static, because its address is handed to the class description and must stay valid after
    // Register returns.
    static constexpr int32_t kDefaultCapacity = Levels::kDefaultCapacity;
    // The levels' list class: without it the serializer knows no list of
    // levels and leaves the field out of the prefab's data.
    image.Class<Levels>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Nakri::ClassOf<Level*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &Levels::_items, Nakri::kFieldPrivate)
        .Field("_size", &Levels::_size, Nakri::kFieldPrivate)
        .Field("_version", &Levels::_version, Nakri::kFieldPrivate);
    image.Class<LevelList>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levels", &LevelList::levels)
        .Field("startLevel", &LevelList::startLevel)
        .Field("firstMarkedIndex", &LevelList::firstMarkedIndex, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("secondMarkedIndex", &LevelList::secondMarkedIndex, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("collectibleCount", &LevelList::collectibleCount, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("startMode", &LevelList::startMode)
        .Field("initialized", &LevelList::initialized, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .StaticField("instance", &LevelList::s_Instance, Nakri::kFieldPrivate)
        .Method<&LevelList::get_Instance>("get_Instance")
        .Method<&LevelList::set_Instance>("set_Instance")
        .Method<&LevelList::Init>("Init")
        .Method<&LevelList::get_LevelCount>("get_LevelCount")
        .Method<&LevelList::get_FirstMarkedIndex>("get_FirstMarkedIndex")
        .Method<&LevelList::get_SecondMarkedIndex>("get_SecondMarkedIndex")
        .Method<&LevelList::get_CollectibleCount>("get_CollectibleCount")
        .Method<&LevelList::GetLevel>("GetLevel")
        .Method<&LevelList::IsExcluded>("IsExcluded");
}
} // namespace Game
