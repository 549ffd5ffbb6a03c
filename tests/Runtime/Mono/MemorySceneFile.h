#pragma once

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Object.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "fuzz/FuzzSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace ScriptBehaviourTests
{
// A serialized file held in memory under a path of its own, whose objects
// (local IDs 1 ... kMaxLocalID) the persistent manager loads, on this
// thread or on a loading thread whose objects are then integrated here.
class MemorySceneFile
{
public:
    static constexpr int64_t kMaxLocalID = 6;
    using Objects = std::array<Object*, kMaxLocalID + 1>;

    // Index i holds the object of local ID i, null where none loaded.
    Objects Load(const char* path, const std::vector<uint8_t>& bytes, bool threaded)
    {
        m_Input = std::make_unique<FuzzInputFile>(path, bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        if (threaded)
        {
            std::thread loader(
                [&] {
                    EXPECT_EQ(persistent.LoadFileCompletely(m_Input->GetPath(), nullptr, nullptr, -1, false, nullptr),
                              0);
                });
            loader.join();
            persistent.IntegrateAllThreadedObjects();
        }
        Objects objects = {};
        for (int64_t local = 1; local <= kMaxLocalID; ++local)
            objects[local] = persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(m_Input->GetPath(), local));
        for (Object* object : objects)
            if (object != nullptr)
                m_Loaded.push_back(object->GetInstanceID());
        return objects;
    }

    // Destroys what the load made (game objects with their components) and
    // closes the file.
    void Unload()
    {
        for (int32_t id : m_Loaded)
            if (Object* object = GetObjectTable()->Find(id))
            {
                if (object->Is<GameObject>())
                    DestroyObjectChecked(object);
                else if (!object->Is<Corva::Component>())
                    DestroySingleObject(object);
            }
        m_Loaded.clear();
        GetPersistentManager().CloseStream(m_Input->GetPath(), true);
        CleanupPersistentManager();
        m_Input.reset();
    }

private:
    std::unique_ptr<FuzzInputFile> m_Input;
    std::vector<int32_t> m_Loaded;
};
} // namespace ScriptBehaviourTests
