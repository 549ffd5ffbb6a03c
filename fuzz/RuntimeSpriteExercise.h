#pragma once

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Batching/PixStaticSpriteBatcher.h"
#include "Game/SpriteToolkit/Sprites/PixRuntimeCollectionBuilder.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "fuzz/SpriteToolkitExercise.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <cstring>

// Outside bytes in two readers of the runtime sprite toolkit. The first
// byte chooses: even, the rest is a texture-packer text (one byte a
// character) built over a 4 x 4 texture; odd, the rest is the script fields
// of a static sprite batcher as scenes store them, baked over a collection
// made from a fixed packer text (entries without a collection of their own
// take it). Nothing raises, and a bake stays inside the mesh's limits.
// Needs what the sprite toolkit exercise needs, and a script mapper that
// knows the built-in sprite shader (InstallSpriteShader).
namespace runtimespritefuzz
{
using spritetoolkitfuzz::Check;

// A shader under the built-in sprite shader's name, for Shader.Find.
inline void InstallSpriteShader()
{
    auto* mapper = static_cast<ScriptMapper*>(
        CreateObjectFromType(&TypeRecords::ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    SetGameManager(kManagerScriptMapper, mapper);
    auto* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetName(GameLiterals::RuntimeSpriteShader);
    mapper->AddShader(*shader, GameLiterals::RuntimeSpriteShader);
}

inline CorvaEngine::Texture2D* SmallTexture()
{
    auto* texture = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    texture->Construct(4, 4);
    return texture;
}

inline System::String* Latin1(const uint8_t* data, size_t size)
{
    std::u16string text(size, u'\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char16_t(data[i]);
    return System::String::NewUtf16(text.data(), int32_t(text.size()));
}

inline void DestroyCollection(PixToolkit::PixSpriteCollectionData* collection)
{
    if (CorvaEngine::Object::IsAlive(collection))
        CorvaEngine::Object::DestroyImmediate(collection->get_gameObject());
}

inline void ExercisePackerText(const uint8_t* data, size_t size)
{
    CorvaEngine::Texture2D* texture = SmallTexture();
    PixToolkit::PixSpriteCollectionData* collection = nullptr;
    Check(Nakri::RunGuarded(
              [&]
              {
                  collection = PixToolkit::PixRuntimeCollectionBuilder::CreateFromPackerText(
                      PixToolkit::PixSpriteSizing::get_Default(), Latin1(data, size), texture);
                  for (int32_t i = 0; collection != nullptr && i < collection->DefinitionCount(); ++i)
                  {
                      PixToolkit::PixSpriteDefinition* d = collection->DefinitionAt(i);
                      Check(d->HasUsableGeometry());
                      for (int32_t k = 0; k < 4; ++k)
                          Check(d->vertexUvs->GetData()[k].x == d->vertexUvs->GetData()[k].x);
                  }
              }) == nullptr);
    DestroyCollection(collection);
    CorvaEngine::Object::DestroyImmediate(texture);
}

inline void ExerciseBatcher(const uint8_t* data, size_t size)
{
    CorvaEngine::Texture2D* texture = SmallTexture();
    PixToolkit::PixSpriteCollectionData* collection = PixToolkit::PixRuntimeCollectionBuilder::CreateFromPackerText(
        PixToolkit::PixSpriteSizing::get_Default(),
        System::String::New("w 4\nh 4\n~\nn a\ns 0 0 2 2\n~\nn b\ns 2 0 2 4\nr 1\n~\nn c\ns 0 2 2 2\no 1 1 4 4\n~\n"),
        texture);
    Check(collection != nullptr);

    GameObject* holder = CreateGameObject("FuzzedBatch", "Transform", nullptr);
    MonoBehaviour* native = nullptr;
    auto* batcher = spritetoolkitfuzz::AddScript<PixToolkit::PixStaticSpriteBatcher>(*holder, &native);
    spritetoolkitfuzz::ReadFields(*native, data, size);
    Check(Nakri::RunGuarded(
              [&]
              {
                  batcher->legacyCollection = collection;
                  for (int32_t i = 0; i < Nakri::Array<PixToolkit::PixBatchedSprite*>::LengthOf(batcher->entries); ++i)
                      if (PixToolkit::PixBatchedSprite* entry = batcher->entries->GetData()[i];
                          entry != nullptr && i % 2 == 0 && !entry->spriteCollection)
                          entry->spriteCollection = collection;
                  batcher->Rebuild();
                  batcher->SetFlag(PixToolkit::PixStaticSpriteBatcherFlags::FlattenDepth,
                                   !batcher->CheckFlag(PixToolkit::PixStaticSpriteBatcherFlags::FlattenDepth));
                  if (batcher->mesh)
                  {
                      const ::Mesh& mesh = *static_cast<::Mesh*>(GetCachedNativePointer(batcher->mesh.Get()));
                      Check(mesh.GetVertexCount() <= ::Mesh::kMaxVertexCount);
                      if (auto* renderer = holder->QueryComponent<::MeshRenderer>(); mesh.GetVertexCount() > 0)
                          Check(renderer != nullptr &&
                                uint32_t(renderer->GetMaterialCount()) == mesh.GetSubMeshCount());
                  }
              }) == nullptr);
    DestroyObjectChecked(holder);
    DestroyCollection(collection);
    CorvaEngine::Object::DestroyImmediate(texture);
}

inline void ExerciseRuntimeSprites(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    if (size > 1u << 16)
        size = 1u << 16;
    if ((data[0] & 1) == 0)
        ExercisePackerText(data + 1, size - 1);
    else
        ExerciseBatcher(data + 1, size - 1);
}
} // namespace runtimespritefuzz
