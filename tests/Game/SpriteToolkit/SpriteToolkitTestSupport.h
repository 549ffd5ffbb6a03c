/*
 * Builds a fresh scene for each sprite toolkit test and gives the test helpers to fill and inspect
 * it. Class hooks run once per process, while the constructor registers new managers and the
 * destructor takes them down again. Helpers make definitions, then a collection from them, then a
 * sprite showing the collection, recording the ids of native objects so that teardown can destroy
 * them. The mesh readers and the error log are what a test checks afterwards. A sprite's fields
 * have to be set before its object is activated, which NewSprite takes care of.
 */
#pragma once

// A small scene for the sprite toolkit: the engine assembly and the game's
// script image, renderers and mesh filters over the recording device, the 3D
// and 2D physics up, a resource manager for the settings asset and its
// variants, and a log record. Collections are built in the test.

#include "Game/Scripts/GameScriptsImage.h"
#include "Game/SpriteToolkit/Animation/PixSpriteAnimator.h"
#include "Game/SpriteToolkit/PixResourceAsset.h"
#include "Game/SpriteToolkit/PixSystem.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using PixToolkit::PixSprite;
using PixToolkit::PixSpriteCollectionData;
using PixToolkit::PixSpriteDefinition;

// A null argument stays a null string instead of becoming an empty one, so a test can build an
// unnamed definition or collection.
inline System::String* Text(const char* text)
{
    return text != nullptr ? System::String::New(text) : nullptr;
}

template <class T> Nakri::Array<T>* ArrayOf(const std::vector<T>& values)
{
    // Callers pass temporaries and local vectors, so the array has to hold its own copy of the
    // elements and not the vector's pointer.
    return Nakri::Array<T>::NewCopying(int32_t(values.size()), values.data(), int32_t(values.size()));
}

// Runs body; a managed exception fails the test.
template <class Body> void Guarded(Body&& body)
{
    // The message is streamed only when the assertion fails, so a null exception is never
    // dereferenced. A failed ASSERT returns from this helper alone; the calling test carries on
    // after it.
    System::Exception* raised = Nakri::RunGuarded(body);
    ASSERT_EQ(raised, nullptr) << System::String::ToUtf8(raised->GetMessage());
}

// A quad definition of width w and height h centred at (cx, cy), its UVs
// spanning u0 .. u0 + 0.25.
inline PixSpriteDefinition* QuadDefinition(const char* name, float w = 2.0f, float h = 1.0f, float cx = 0.0f,
                                           float cy = 0.0f, float u0 = 0.0f)
{
    auto* definition = static_cast<PixSpriteDefinition*>(PixSpriteDefinition::StaticClass()->New());
    definition->name = Text(name);
    // With the defaults, w = 2 and h = 1 around (0, 0), x runs from -1 to 1 and y from -0.5 to
    // 0.5.
    const float x0 = cx - w / 2, x1 = cx + w / 2, y0 = cy - h / 2, y1 = cy + h / 2;
    // Corners go low x then high x along low y, then the same along high y. The UVs below follow
    // the same order, so the two arrays must change together.
    definition->vertexPositions = ArrayOf<Vector3>({{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}});
    definition->vertexUvs = ArrayOf<Vector2>({{u0, 0}, {u0 + 0.25f, 0}, {u0, 1}, {u0 + 0.25f, 1}});
    // Entry 0 is the centre and entry 1 the full size, not half extents or a maximum corner: the
    // default quad gives (0, 0, 0) and (2, 1, 0). The untrimmed bounds are equal, so the quad
    // counts as having no trimmed border.
    definition->meshBounds = ArrayOf<Vector3>({{cx, cy, 0}, {w, h, 0}});
    definition->untrimmedMeshBounds = ArrayOf<Vector3>({{cx, cy, 0}, {w, h, 0}});
    definition->unitsPerTexel = Vector2(0.01f, 0.01f);
    return definition;
}

// Fixture whose constructor and destructor bracket one test. Native objects made through the
// helpers are destroyed by the fixture; one that the tested code makes itself has to be handed to
// Adopt.
class SpriteSceneTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs for each suite that uses the fixture, unlike the block below.
        RunRuntimeInitializations();
        // A function-local static is initialised once, so the hooks run for the first suite in the
        // process and later suites skip them.
        static const bool started = []
        {
            EnsureObjectModelStarted();
            InitializeBehaviourManagers();
            ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
            for (const TypeRecord* type :
                 {&TypeRecords::Renderer, &TypeRecords::MeshRenderer, &TypeRecords::MeshFilter})
                ClassImplementation::Find(type)->initializeHook();
            // Follows the initialize hooks of the renderer and of both types set up with it.
            ClassImplementation::Find(&TypeRecords::Renderer)->postInitializeHook();
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            Collider::InitializeClass();
            // This manager outlives the fixtures: it is created if none exists yet, and the
            // destructor only gives it a new world.
            if (GetIPhysics2D() == nullptr)
                SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
            // Types with no registered implementation, or with no initialize hook, are skipped.
            for (const TypeRecord* type :
                 {&TypeRecords::Rigidbody2D, &TypeRecords::Physics2DSettings, &TypeRecords::Collider2D,
                  &TypeRecords::BoxCollider2D, &TypeRecords::PolygonCollider2D, &TypeRecords::EdgeCollider2D})
                if (const ClassImplementation* implementation = ClassImplementation::Find(type))
                    if (implementation->initializeHook != nullptr)
                        implementation->initializeHook();
            // Comes after the class hooks above have run.
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
    }

    // The table and the script images are ready before the body runs, since members are
    // constructed in declaration order; the body can then create and register managers.
    SpriteSceneTest() : table(), mono(std::vector<std::string>{kCorvaEngineImageName, kGameScriptsImageName})
    {
        calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, calls);
        CreateManagedAttributeManager();
        // The capabilities are global, so they are put back to defaults here and again in the
        // destructor; a test may change them freely.
        GetGraphicsCaps() = GraphicsCaps();
        m_WasPlaying = IsGamePlaying();
        SetGamePlaying(true);
        PhysicsManager::InitializeClass();
        physics = NewTestObject<PhysicsManager>();
        SetGameManager(kManagerPhysicsManager, physics);
        settings2D = NewTestObject<Physics2DSettings>();
        // Reset comes before GetGravity, as the world below is created with the gravity these
        // settings hold. AfterLoad waits until that world exists.
        settings2D->Reset();
        SetGameManager(kManagerPhysics2DSettings, settings2D);
        GetPhysicsManager2D()->CreateWorld(settings2D->GetGravity());
        settings2D->AfterLoad(0);
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        // These statics outlive a fixture, so they are cleared at both ends and no test inherits
        // another's toolkit state.
        PixToolkit::PixSystem::ResetStatics();
        PixToolkit::PixSpriteAnimator::globalState = 0;
        // Its lookups report what this build lacks: not this test's errors.
        GetCoreScriptingClasses();
        log.entries.clear();
    }
    // Made objects go first, while the managers are still registered. Each manager is then
    // unregistered before it is destroyed, so the registry never holds a dead pointer. The members
    // follow in reverse order of declaration, so the installed scope ends before the device it
    // points at.
    ~SpriteSceneTest() override
    {
        PixToolkit::PixSystem::ResetStatics();
        PixToolkit::PixSpriteAnimator::globalState = 0;
        DestroyMade();
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
        // The shared 2D manager stays alive, so this test's world is replaced by one without
        // gravity.
        GetPhysicsManager2D()->CreateWorld(Vector2f(0.0f, 0.0f));
        SetGameManager(kManagerPhysics2DSettings, nullptr);
        DestroySingleObject(settings2D);
        SetGameManager(kManagerPhysicsManager, nullptr);
        DestroySingleObject(physics);
        PhysicsManager::CleanupClass();
        SetGamePlaying(m_WasPlaying);
        GetGraphicsCaps() = GraphicsCaps();
        SetGameManager(kManagerDelayedCallManager, nullptr);
        DestroySingleObject(calls);
        DestroyManagedAttributeManager();
    }

    // Objects the code under test made (materials, textures) die before the
    // managers do.
    void DestroyMade()
    {
        // Ids are looked up instead of keeping pointers: an object the test already destroyed, or
        // one listed twice, is no longer found and is passed over. Components are left alone,
        // since they go with their game object.
        for (int32_t id : m_Objects)
            if (Object* object = GetObjectTable()->Find(id))
            {
                if (object->Is<GameObject>())
                    DestroyObjectChecked(object);
                else if (!object->Is<Corva::Component>())
                    DestroySingleObject(object);
            }
        m_Objects.clear();
    }
    void Adopt(System::Object* wrapper)
    {
        // A wrapper without a native object is ignored. The cast is unchecked, so the argument
        // must be a CorvaEngine::Object.
        if (auto* object = static_cast<Object*>(GetCachedNativePointer(static_cast<CorvaEngine::Object*>(wrapper))))
            m_Objects.push_back(object->GetInstanceID());
    }

    GameObject* MakeObject(const char* name, bool active = true)
    {
        // Pass active as false when components need their fields set before they wake.
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        gameObject->SetActive(active);
        m_Objects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    // Through the component rules, as the scripting API adds scripts.
    template <class T> T* Script(GameObject& gameObject)
    {
        core::string error;
        // The native component is a MonoBehaviour whatever T is; T's class info selects the
        // script, and GetInstance yields the managed object that the caller gets.
        Corva::Component* added =
            AddComponent(gameObject, &TypeRecords::MonoBehaviour,
                         reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(T::StaticClass())), &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        return static_cast<T*>(static_cast<MonoBehaviour*>(added)->GetInstance());
    }
    static CorvaEngine::GameObject* Managed(GameObject* gameObject)
    {
        return static_cast<CorvaEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject));
    }

    // A script material over a fresh engine material on an empty shader,
    // with a main texture slot.
    CorvaEngine::Material* NewMaterial(const char* name)
    {
        // Made on the first call and then shared by the materials of this fixture.
        if (m_Shader == nullptr)
        {
            m_Shader = static_cast<Shader*>(
                CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
            m_Shader->SetName("Sprite");
            m_Objects.push_back(m_Shader->GetInstanceID());
        }
        auto* material = static_cast<::Material*>(
            CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        material->SetShader(m_Shader);
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        // The shader is given no properties here, so the texture slot is entered by hand, after
        // the shader is set.
        material->GetSavedProperties().m_TexEnvs[mainTexture] = CorvaTexEnv();
        m_Objects.push_back(material->GetInstanceID());
        return static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(material));
    }

    // A collection component with these definitions and one material per page.
    PixSpriteCollectionData* NewCollection(std::vector<PixSpriteDefinition*> definitions, int32_t pages = 1,
                                           const char* name = "Atlas")
    {
        // The holder is active when the script is added, so the fields below are filled in
        // afterwards, the reverse of NewSprite.
        GameObject* holder = MakeObject(name);
        auto* collection = Script<PixSpriteCollectionData>(*holder);
        collection->collectionName = Text(name);
        collection->definitions = Nakri::Array<PixSpriteDefinition*>::NewCopying(
            int32_t(definitions.size()), definitions.data(), int32_t(definitions.size()));
        collection->materials = Nakri::Array<CorvaEngine::Material*>::New(pages);
        for (int32_t i = 0; i < pages; ++i)
            collection->materials->GetData()[i] = NewMaterial(("page" + std::to_string(i)).c_str());
        // Null definitions stay in the array as null entries. The others get page 0's material
        // however many pages there are, so pages must be at least 1 and a test of several pages
        // assigns the other materials itself.
        for (PixSpriteDefinition* definition : definitions)
            if (definition != nullptr)
                definition->material = collection->materials->GetData()[0];
        return collection;
    }
    // Ten quads "s0" .. "s9", each 2 x 1, their UVs at 0.1 steps.
    PixSpriteCollectionData* TenQuads()
    {
        std::vector<PixSpriteDefinition*> definitions;
        // Each quad spans 0.25 in u, so neighbours overlap: "s3" covers 0.3 to 0.55 and "s4" 0.4
        // to 0.65. "s9" runs past 1, to 1.15.
        for (int i = 0; i < 10; ++i)
            definitions.push_back(QuadDefinition(("s" + std::to_string(i)).c_str(), 2.0f, 1.0f, 0.0f, 0.0f, 0.1f * i));
        return NewCollection(definitions);
    }

    // A game object with a filter, a renderer and a simple sprite showing
    // spriteId of collection, woken with those fields set.
    PixSprite* NewSprite(PixSpriteCollectionData* collection, int32_t spriteId = 0, const char* name = "Sprite")
    {
        // Kept inactive until the collection and spriteId are set; on an active object the script
        // would wake with neither.
        GameObject* gameObject = MakeObject(name, false);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        AddComponent(*gameObject, &TypeRecords::MeshRenderer);
        auto* sprite = Script<PixSprite>(*gameObject);
        sprite->collection = collection;
        sprite->spriteId = spriteId;
        gameObject->SetActive(true);
        // Waking may have built a mesh, which is recorded for teardown. A mesh that the sprite
        // makes later is not covered and needs its own Adopt.
        if (sprite->mesh)
            Adopt(sprite->mesh.Get());
        return sprite;
    }
    // The wrapper must still have a live native mesh, as the pointer is dereferenced unchecked.
    static Mesh& NativeMesh(CorvaEngine::Mesh* mesh) { return *static_cast<Mesh*>(GetCachedNativePointer(mesh)); }
    static std::vector<Vector3f> Vertices(CorvaEngine::Mesh* mesh)
    {
        std::vector<Vector3f> vertices(NativeMesh(mesh).GetVertexCount());
        if (!vertices.empty())
            NativeMesh(mesh).GetVertices(vertices.data());
        return vertices;
    }
    static std::vector<ColorRGBA32> Colours(CorvaEngine::Mesh* mesh)
    {
        // The result has one entry per vertex even when the mesh has no colour channel; the
        // entries then stay as the vector made them, so its size does not show whether colours
        // exist.
        std::vector<ColorRGBA32> colours(NativeMesh(mesh).GetVertexCount());
        if (!colours.empty() && NativeMesh(mesh).HasChannel(kShaderChannelColor))
            NativeMesh(mesh).GetColors32(colours.data());
        return colours;
    }
    static std::vector<int32_t> Triangles(CorvaEngine::Mesh* mesh)
    {
        dynamic_array<int32_t> triangles;
        // Reads submesh 0 and ignores any others; a mesh without submeshes gives an empty list.
        if (NativeMesh(mesh).GetSubMeshCount() > 0)
            NativeMesh(mesh).GetTriangles(0, triangles);
        return std::vector<int32_t>(triangles.begin(), triangles.end());
    }

    std::vector<std::string> Errors() const
    {
        // The mode is a bit mask, and either error bit is enough; entries with neither bit are
        // left out. Log order is kept.
        std::vector<std::string> errors;
        // Clones of materials on the fixture's empty shader report that
        // they draw nothing: the engine's notice, not the toolkit's.
        for (const auto& entry : log.entries)
            if ((entry.mode & (kLogModeError | kLogModeScriptingError)) != 0 &&
                entry.message.find("has no shader and the error shader is missing") == std::string::npos)
                errors.push_back(entry.message);
        return errors;
    }
    std::vector<std::string> TakeErrors()
    {
        std::vector<std::string> errors = Errors();
        // Clears the whole record, including entries that Errors leaves out, so the next call
        // reports just what was logged in between.
        log.entries.clear();
        return errors;
    }

    // A resource at path for Resources.Load; the container holds paths in
    // lower case, as the built data does.
    void AddResource(std::string path, CorvaEngine::Object* wrapper)
    {
        for (char& c : path)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The container refers to the native object and does not record it for teardown; the
        // caller adopts it if nothing else does.
        resources->GetContainer().insert({core::string(path.c_str()), PPtr<Object>(GetCachedNativePointer(wrapper))});
    }
    // A toolkit wrapper of object under the variant prefix and key.
    void AddVariant(const char* key, CorvaEngine::Object* wrapped)
    {
        auto* wrapper = CorvaEngine::ScriptableObject::CreateInstance<PixToolkit::PixResourceAsset>();
        // Only the new wrapper is adopted here; the wrapped object keeps whatever owner it had.
        Adopt(wrapper);
        wrapper->objectReference = wrapped;
        // The prefix is lowered together with the key, so a key of "Big" ends the stored path in
        // "big".
        AddResource(std::string(PixToolkit::PixSystem::kAssetPathPrefix) + key, wrapper);
    }

    // Declaration order is construction order: table stays first so that it outlives the rest, and
    // installed follows the device whose address it takes.
    ManagerTableScope table;
    ScriptingTests::LoadedMonoManager mono;
    DelayedCallManager* calls = nullptr;
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};
    PhysicsManager* physics = nullptr;
    Physics2DSettings* settings2D = nullptr;
    ResourceManager* resources = nullptr;
    ScriptingTests::LogEntries log;

private:
    bool m_WasPlaying = false;
    Shader* m_Shader = nullptr;
    // Instance ids in the order the objects were recorded, which is also the order DestroyMade
    // works through.
    std::vector<int32_t> m_Objects;
};
} // namespace SpriteToolkitTests
