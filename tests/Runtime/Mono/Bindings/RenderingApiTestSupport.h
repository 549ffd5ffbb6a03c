/*
 * A fixture for rendering tests that makes native and managed objects ready for use in one call.
 * Suite set-up starts the renderer and texture classes, then each test begins with default
 * graphics caps, the game playing, an empty log and a recording device installed. Objects made
 * directly are passed to Track, while renderers are added as components to a new game object.
 */
#pragma once

// Scripts' rendering objects over the engine's: meshes, renderers,
// materials, shaders, sprites and textures behind their managed wrappers.

#include "Managed/CorvaEngine/Mesh.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <string>
#include <vector>

namespace BindingTests
{
// With a braced list T must be written out, as in ArrayOf<Vector3>({...}), because it can't be
// deduced from one.
template <class T> Nakri::Array<T>* ArrayOf(const std::vector<T>& values)
{
    return Nakri::Array<T>::NewCopying(int32_t(values.size()), values.data(), int32_t(values.size()));
}

// Scripts' meshes, filters and renderers over the engine's, with the
// renderer classes started as the engine starts them.
class RenderingApiTest : public BindingSceneTest
{
protected:
    static void SetUpTestSuite()
    {
        RunRuntimeInitializations();
        // The static's initializer runs once per process, however many suites use the fixture, so
        // the hooks are not repeated. RunRuntimeInitializations stands outside it and is called
        // for each suite.
        static const bool started = []
        {
            for (const TypeRecord* type :
                 {&TypeRecords::Renderer, &TypeRecords::MeshRenderer, &TypeRecords::MeshFilter})
                ClassImplementation::Find(type)->initializeHook();
            // Runs only after the initialize hooks of all three classes above.
            ClassImplementation::Find(&TypeRecords::Renderer)->postInitializeHook();
            // The texture class's ID registry, as engine start-up makes it.
            ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
            // Comes last, once the classes above have been initialized.
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)started;
    }

    RenderingApiTest()
    {
        // The caps are global, so they are reset here and again in the destructor; a test may
        // change them without affecting the next. The device members are built before this body
        // runs, so the reset also replaces what installing them may have set.
        GetGraphicsCaps() = GraphicsCaps();
        m_WasPlaying = IsGamePlaying();
        SetGamePlaying(true);
        // Its lookups report what this build lacks: not this test's errors.
        GetCoreScriptingClasses();
        log.entries.clear();
    }
    ~RenderingApiTest() override
    {
        SetGamePlaying(m_WasPlaying);
        GetGraphicsCaps() = GraphicsCaps();
    }

    // A script's "new Mesh()", holding three vertices.
    CorvaEngine::Mesh* NewMesh(const char* name = "Rock")
    {
        auto* mesh = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
        // Must come before Native, which follows the cached native pointer without a null check.
        mesh->Construct();
        Native(mesh).SetName(name);
        Track(&Native(mesh));
        mesh->set_vertices(ArrayOf<CorvaEngine::Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        return mesh;
    }
    static Mesh& Native(CorvaEngine::Mesh* mesh) { return *static_cast<Mesh*>(GetCachedNativePointer(mesh)); }

    // A game object with a filter and a renderer.
    MeshRenderer& NewRenderer(const char* name = "shown")
    {
        GameObject* gameObject = NewGameObject(name);
        AddComponent(*gameObject, &TypeRecords::MeshFilter);
        return *static_cast<MeshRenderer*>(AddComponent(*gameObject, &TypeRecords::MeshRenderer));
    }
    Shader& NewShader(const char* name)
    {
        Shader* shader =
            static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetName(name);
        Track(shader);
        return *shader;
    }
    Sprite& NewSprite(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Initialize(rect, pivot, pixelsToUnits);
        Track(sprite);
        return *sprite;
    }
    SpriteRenderer& NewSpriteRenderer()
    {
        GameObject* gameObject = NewGameObject("sprite");
        return *static_cast<SpriteRenderer*>(AddComponent(*gameObject, &TypeRecords::SpriteRenderer));
    }
    Material& NewMaterial(const char* name)
    {
        Material* material = static_cast<Material*>(
            CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        Track(material);
        return *material;
    }

    // Modes are bit flags: an entry counts if either error bit is set, whatever other bits it has.
    // Messages keep the order of the log.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const auto& entry : log.entries)
            if ((entry.mode & (kLogModeError | kLogModeScriptingError)) != 0)
                errors.push_back(entry.message);
        return errors;
    }
    // Spells out 'Rock', the default name in NewMesh, so the text fits only meshes made without
    // another name.
    static std::string CantAccess(const char* what)
    {
        return std::string("Not allowed to access ") + what +
               " on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)";
    }

    // Declared before installed, which takes its address, so the device is built first and
    // destroyed last.
    RecordingGfxDevice device;
    ScopedGfxDevice installed{&device};

private:
    // The play state found by the constructor, put back by the destructor.
    bool m_WasPlaying = false;
};

} // namespace BindingTests
