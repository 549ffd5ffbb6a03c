#pragma once

#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// Outside bytes as the script fields of a sprite collection and of an
// animation library, as scenes store them: a 32-bit little-endian length,
// that many bytes of the collection's fields, then the library's fields.
// A simple sprite is built on every definition and every clip is played a
// few frames; nothing raises or reads past an array, whatever the bytes.
// Needs a started managed runtime whose MonoManager lists the game's script
// image, with the renderer classes started and a device installed.
namespace spritetoolkitfuzz
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

template <class T> T* AddScript(GameObject& gameObject, MonoBehaviour** native)
{
    core::string error;
    Corva::Component* added =
        AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                     reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
    Check(added != nullptr);
    *native = static_cast<MonoBehaviour*>(added);
    return static_cast<T*>((*native)->GetInstance());
}

// One script cache per class for the whole run.
inline MonoScriptCache* CacheOf(const Nakri::ClassInfo* klass)
{
    // Never destroyed, as the caches it holds live for the run.
    static auto* const caches = new std::unordered_map<const Nakri::ClassInfo*, MonoScriptCache*>();
    MonoScriptCache*& cache = (*caches)[klass];
    if (cache == nullptr)
        cache = MonoScriptCache::Create(klass, 0);
    return cache;
}

inline void ReadFields(MonoBehaviour& behaviour, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kTransferFileData);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    TransferScriptFields(kCommandKeyStreamReader, &reader, behaviour.GetInstance(), behaviour.GetInstance()->GetClass(),
                         CacheOf(behaviour.GetInstance()->GetClass()));
    reader.GetCacheReader().End();
}

// The fields of behaviour as a scene stores them: what the seeds are made of.
inline dynamic_array<uint8_t> WriteFields(MonoBehaviour& behaviour)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer(kTransferFileData);
    writer.GetCacheWriter().Begin(cacher);
    TransferScriptFields(kCommandKeyStreamWriter, &writer, behaviour.GetInstance(), behaviour.GetInstance()->GetClass(),
                         CacheOf(behaviour.GetInstance()->GetClass()));
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

inline void Exercise(PixToolkit::PixSpriteCollectionData* collection, PixToolkit::PixSpriteAnimation* library,
                     GameObject& spriteObject)
{
    MonoBehaviour* native = nullptr;
    PixToolkit::PixSprite* sprite = AddScript<PixToolkit::PixSprite>(spriteObject, &native);
    const int32_t count = collection->get_SpriteCount();
    for (int32_t id = 0; id < count && id < 64; ++id)
    {
        sprite->SetSprite(collection, id);
        sprite->ForceBuild();
        sprite->set_Scale(CorvaEngine::Vector3(-1.5f, 2.0f, 1.0f));
        sprite->set_Alpha(0.5f);
        sprite->ReshapeBounds(CorvaEngine::Vector3(0.1f, 0, 0), CorvaEngine::Vector3(0.2f, 0.1f, 0));
        sprite->EnsureBoxCollider();
        const int32_t vertices = Nakri::Array<CorvaEngine::Vector3>::LengthOf(sprite->meshVertices);
        Check(vertices == 0 || vertices == sprite->get_DefinitionVertexCount());
    }
    collection->ResolveMaterialIndices();
    collection->GetSpriteIdByName(System::String::New("a"), -1);

    PixToolkit::PixSpriteAnimator* animator = AddScript<PixToolkit::PixSpriteAnimator>(spriteObject, &native);
    animator->library = library;
    const int32_t clips = Nakri::Array<PixToolkit::PixSpriteAnimationClip*>::LengthOf(library->clips);
    for (int32_t id = 0; id < clips && id < 16; ++id)
    {
        PixToolkit::PixSpriteAnimationClip* clip = library->clips->GetData()[id];
        animator->Play(clip);
        for (int step = 0; step < 6; ++step)
            animator->UpdateAnimation(0.1f);
        animator->SetFrame(-7);
        animator->PlayFromFrame(clip, 3);
        if (clip != nullptr && animator->get_CurrentClip() != nullptr)
            animator->get_CurrentFrame();
        PixToolkit::PixSpriteAnimationClip::NewCopy(clip != nullptr ? clip : PixToolkit::PixSpriteAnimationClip::New());
    }
    library->get_FirstValidClip();
}

inline void ExerciseSpriteToolkit(const uint8_t* data, size_t size)
{
    if (size > 1u << 16)
        size = 1u << 16;
    uint32_t split = 0;
    if (size >= 4)
        std::memcpy(&split, data, 4);
    const uint8_t* rest = data + (size >= 4 ? 4 : size);
    const size_t restSize = size >= 4 ? size - 4 : 0;
    const size_t collectionSize = split < restSize ? split : restSize;

    GameObject* holder = CreateGameObject("Fuzzed", "Transform", nullptr);
    GameObject* spriteObject = CreateGameObject("FuzzedSprite", "Transform", nullptr);
    AddComponent(*spriteObject, &TypeRecords::MeshFilter);
    AddComponent(*spriteObject, &TypeRecords::MeshRenderer);
    MonoBehaviour* collectionNative = nullptr;
    MonoBehaviour* libraryNative = nullptr;
    auto* collection = AddScript<PixToolkit::PixSpriteCollectionData>(*holder, &collectionNative);
    auto* library = AddScript<PixToolkit::PixSpriteAnimation>(*holder, &libraryNative);
    ReadFields(*collectionNative, rest, collectionSize);
    ReadFields(*libraryNative, rest + collectionSize, restSize - collectionSize);
    Check(Nakri::RunGuarded([&] { Exercise(collection, library, *spriteObject); }) == nullptr);
    DestroyObjectChecked(spriteObject);
    DestroyObjectChecked(holder);
}
} // namespace spritetoolkitfuzz
