#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/TypeSystem/TypeRecord.h"
#include "Runtime/Services/Modules/ParticleCollision.h"
#include "Runtime/Services/Modules/ParticleCollision2D.h"

#include <cstdint>
#include <vector>

// The optional modules are reached only through these interfaces. Each has
// one process-wide slot: the module stores its implementation with the
// setter at start-up and null at shutdown, before it destroys the object.
// Callers do nothing (or take their fallback) while a getter answers null,
// so a build without the module still runs. The slots are plain pointers:
// they change only during start-up and shutdown on the main thread.

// The animator and Kinova runtime.
class AnimationClip;
class AnimatedPropertyEvaluator;
class IAnimationBinding;
struct AnimationClipBindingConstant;
struct FloatCurve;
namespace System
{
class Object;
}
// A clip's float curves (AnimationClip::FloatCurves).
using AnimationFloatCurves = std::vector<FloatCurve, stl_allocator<FloatCurve, kMemAnimation>>;
class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Makes the binding the custom binding of the type number for the class
    // and its descendants; a number outside 0-30 is refused with an error.
    virtual void RegisterCustomBinding(const TypeRecord* type, int32_t customType, IAnimationBinding* binding) = 0;
    virtual AnimationClipBindingConstant* GetClipBindingConstant(AnimationClip* clip) = 0;
    // The evaluator of the curves whose attributes name fields of the script
    // object; null for a null list.
    virtual AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimationFloatCurves* curves,
                                                                       const System::Object* scriptObject) = 0;
    // Destroys and frees it (nothing for null) and clears the pointer.
    virtual void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) = 0;
};

// One legacy animation state as the network layer synchronises it.
struct AnimationStateNetworkRecord
{
    uint8_t enabled;
    float weight;
    float time;
};

// The legacy animation state synchronisation over the network. The caller
// passes to GetStates and SetStates the count that GetStateCount answered.
class Animation;
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    virtual int32_t GetStateCount(Animation& animation) = 0;
    virtual void GetStates(Animation& animation, AnimationStateNetworkRecord* records, int32_t count) = 0;
    virtual void SetStates(Animation& animation, const AnimationStateNetworkRecord* records, int32_t count) = 0;
};

class AudioClip;
class AudioCustomFilter;
class AudioDownloadStream;
class IAudioFilterScript;
namespace FMOD
{
class DSP;
}

// The audio module. Operations forward to the audio manager and do nothing
// (or answer 0) while there is none.
class IAudio
{
public:
    virtual ~IAudio() {}
    // The listener pause.
    virtual void SetPause(bool paused) = 0;
    // Pauses (true) or resumes (false) every playing sound with the player.
    virtual void SetPlayerPaused(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int32_t GetOutputSampleRate() = 0;
    virtual int32_t GetDSPBufferSize() = 0;
    // The registered video players' hooks: when the player is asked to quit,
    // once per frame, when a Single scene activation is about to destroy the
    // old scene's objects, and two the video playback uses.
    virtual void VideoPlayersQuit() = 0;
    virtual void VideoPlayersFrameUpdate() = 0;
    virtual void VideoPlayersSceneLoad() = 0;
    virtual void VideoPlayersHookA() = 0;
    virtual void VideoPlayersHookB() = 0;
    // A new clip fed by the download; null (nothing kept) when the clip
    // cannot be made from it. audioType 0 takes the type from the URL.
    virtual AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, const char* url, bool streamed,
                                                 bool compressed, int32_t audioType) = 0;
    virtual bool IsFormatSupported(const char* path) = 0;
    // A script behaviour's audio filter: its DSP (made when missing), a new
    // filter for the behaviour, its deletion (nothing for null), its DSP
    // without making one, and the DSP's bypass as the behaviour is enabled
    // or disabled.
    virtual FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateCustomFilter(IAudioFilterScript* behaviour) = 0;
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetExistingCustomFilterDSP(AudioCustomFilter* filter) = 0;
    virtual void SetDSPBypass(FMOD::DSP* dsp, bool bypass) = 0;
    virtual void AudioManagerAfterLoad(int32_t mode) = 0;
    // 16-byte driver identifiers; null names none.
    virtual bool SelectOutputDriver(const uint8_t* identifier) = 0;
    virtual void StoreDriverIdentifier(const uint8_t* identifier) = 0;
    virtual int32_t GetNumOutputDrivers() = 0;
    virtual bool IsAudioDisabled() = 0;
};

// Realtime global illumination. The lightmap settings tell it of every
// loaded scene and ask it to catch up after a scene's systems left the scene
// mapping; it hands the lightmap settings its textures.
struct ColorRGBAf;

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    // A renderer's emission colour (gamma space) changed at run time: it
    // reaches the renderer's GI system without a meta pass. False when the
    // renderer has no system or the system cannot take it.
    virtual bool UpdateRendererEmission(int32_t rendererInstanceID, const ColorRGBAf& colour) = 0;
    // The renderer's system renders its albedo again; false without one.
    virtual bool RequestAlbedoUpdate(int32_t rendererInstanceID) = 0;
    // Loads the GI data of the scene with that handle, just loaded.
    virtual void LoadSceneGI(int32_t sceneHandle) = 0;
    // Brings the runtime's systems in line with the scene mapping, loading
    // from the folder; an empty folder loads nothing.
    virtual void UpdateGIData(const char* folder) = 0;
    virtual void RequestAllAlbedoUpdates() = 0;
    // The texture format of the realtime irradiance output (22 for RGB9e5).
    virtual int32_t GetIrradianceFormat() const = 0;
};

// The immediate-mode GUI.
namespace Corva
{
class Component;
}
namespace Nakri
{
class ClassInfo;
class MethodInfo;
} // namespace Nakri
class Behaviour;
template <class T> class ListNode;

// A GUI behaviour's control-ID list: kept by the behaviour, handed to the GUI
// state while the behaviour's GUI code runs.
struct IMGUIControlIDEntry
{
    int32_t hint;
    int32_t id;
    // 0 or 1.
    int32_t focusable;
    // All -1 until a focusable control is given one.
    float rect[4];
};

struct IMGUIBehaviourState
{
    IMGUIBehaviourState() : entries(kMemDynamicArray) {}
    // 1 before the keyboard control, 2 right after it, 3 afterwards.
    int32_t trackingState = 1;
    // -1 = none.
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    // The keyboard control was met in this list.
    bool found = false;
    dynamic_array<IMGUIControlIDEntry> entries;
    int32_t readPosition = 0;
};

class IIMGUI
{
public:
    virtual ~IIMGUI() {}
    // Runs the behaviour's OnGUI method on its managed object for the current
    // event of the display; answers whether the event was used. layout is 1
    // for behaviours with GUI layout, mode is 0.
    virtual bool DoGUI(int32_t displayIndex, IMGUIBehaviourState& controlIDs, int32_t layout, int32_t mode,
                       System::Object* instance, const Nakri::MethodInfo* method, int32_t instanceID) = 0;
    // Puts the node at the end of the list of behaviours that get OnGUI (a
    // node already in a list moves); the node leaves it by unlinking itself.
    virtual void AddGUIBehaviour(ListNode<Behaviour>& node) = 0;
    // The managed GUIStyle class; null without it.
    virtual const Nakri::ClassInfo* GetGUIStyleClass() = 0;
    // The mask of displays on which the class's OnGUI runs; 1 (display 0)
    // when its GUI-target attribute cannot be read.
    virtual int32_t GetGUITargetDisplayMask(const Nakri::ClassInfo* klass) = 0;
};

// The argument of the 3D collision messages.
struct Collision;
struct ScriptingObject;
class Mesh;
class GameObject;
namespace physicskit
{
class PxConvexMesh;
class PxHeightField;
class PxTriangleMesh;
struct PxHeightFieldDesc;
} // namespace physicskit

// A body's pose and velocities, packed as the network state of a body.
struct PhysicsBodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};
static_assert(sizeof(PhysicsBodyState) == 52, "the body state is packed");

// A collider's shape in world space: what the box overlap's users draw and
// test against. Capsules stand along their Y axis; size is the full extent.
struct PhysicsColliderShape
{
    enum Kind : int32_t
    {
        kMesh = 0,
        kBox = 1,
        kSphere = 2,
        kCapsule = 3,
    };
    Corva::Component* collider = nullptr;
    int32_t kind = kBox;
    Vector3f position;
    Quaternionf rotation;
    Vector3f size;
    // Null except for meshes.
    Mesh* mesh = nullptr;
};

// Told of each collider a box overlap reaches.
using PhysicsOverlapCallback = void (*)(Corva::Component& collider, void* userData);

// The 3D physics module: its bodies, colliders, collision values, the box
// overlap and the kit meshes of the mesh code's cache. The object lives from
// start-up to shutdown and is never deleted through this interface. The
// members past the body and collider basics answer "nothing" by default, as
// a module without them would.
class IPhysics
{
public:
    IPhysics() = default;
    IPhysics(const IPhysics&) = delete;
    IPhysics& operator=(const IPhysics&) = delete;

    // Each collider whose shape overlaps the box; triggerInteraction 0 takes
    // the physics settings' choice, 1 ignores triggers, 2 hits them.
    virtual bool OverlapBoxWithCallback(const Vector3f& /*center*/, const Vector3f& /*halfExtents*/,
                                        const Quaternionf& /*rotation*/, int32_t /*layerMask*/,
                                        int32_t /*triggerInteraction*/, PhysicsOverlapCallback /*callback*/,
                                        void* /*userData*/)
    {
        return false;
    }
    // False for a null collider or one of no known shape.
    virtual bool GetColliderShape(Corva::Component* /*collider*/, PhysicsColliderShape& /*shape*/) { return false; }
    // The collider components of the game object and its descendants.
    virtual void GetCollidersInChildren(GameObject& /*gameObject*/, bool /*includeInactive*/, bool /*includeDisabled*/,
                                        dynamic_array<Corva::Component*>& out)
    {
        out.clear();
    }
    // Position, rotation, velocity and angular velocity through the body's setters.
    virtual void SetBodyState(Corva::Component& rigidbody, const PhysicsBodyState& state) = 0;
    // Zero without a kit actor.
    virtual void GetBodyState(Corva::Component& rigidbody, PhysicsBodyState& state) = 0;
    virtual Vector3f GetBodyVelocity(Corva::Component& rigidbody) = 0;
    virtual Vector3f GetGravity() = 0;
    virtual bool GetBodyIsKinematic(Corva::Component& rigidbody) = 0;
    // Updates the capsule collider's shape.
    virtual void SetCapsuleHeight(Corva::Component& capsuleCollider, float height) = 0;
    // The managed collision value for the side the message goes to; null
    // without the managed class.
    virtual ScriptingObject* CreateScriptCollision(const Collision& collision) = 0;
    virtual int32_t GetColliderMaterialID(Corva::Component& collider) = 0;
    // The instance ID of the mesh collider's mesh.
    virtual int32_t GetMeshColliderMeshID(Corva::Component& /*meshCollider*/) { return 0; }
    // A kit triangle mesh (convex false) or convex mesh of the mesh's
    // collision data, its vertices moved by transform unless transformType
    // is 0; null when none can be made. A module without cooking makes none.
    virtual void* CookCollisionMesh(Mesh& /*mesh*/, bool /*convex*/, bool /*inflate*/, const Matrix4x4f& /*transform*/,
                                    int32_t /*transformType*/, float /*skinWidth*/)
    {
        return nullptr;
    }
    // The cooked bytes of the mesh's collision data (big-endian for the
    // targets that read them so); out emptied and false when none.
    virtual bool BakeCollisionMeshData(Mesh& /*mesh*/, bool /*convex*/, bool /*inflate*/, bool /*bigEndian*/,
                                       dynamic_array<uint8_t>& out)
    {
        out.clear();
        return false;
    }
    // Each releases a kit object this module made (nothing for null); a
    // module that makes none has nothing to release.
    virtual void ReleaseKitObject(physicskit::PxTriangleMesh* /*triangleMesh*/) {}
    virtual physicskit::PxHeightField* CreateHeightField(const physicskit::PxHeightFieldDesc& /*description*/)
    {
        return nullptr;
    }
    virtual void ReleaseKitObject(physicskit::PxHeightField* /*heightField*/) {}
    virtual void ReleaseKitObject(physicskit::PxConvexMesh* /*convexMesh*/) {}
    // A kit convex (convex true) or triangle mesh read from cooked bytes;
    // null when the bytes are refused. Without bytes the kit reads length
    // zero bytes, which it refuses.
    virtual void* CreateMeshFromCookedBytes(bool /*convex*/, const void* /*bytes*/, size_t /*length*/)
    {
        return nullptr;
    }
    // Frees a block the module allocated under the physics label (nothing
    // for null).
    virtual void FreeBlock(void* /*block*/) {}

protected:
    ~IPhysics() = default;
};

struct Ray;
struct RaycastHit2D;

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    // The fixed-step phase's entry: one simulation step.
    virtual void FixedUpdate() = 0;
    // The update phase's entry: interpolation and extrapolation of the
    // bodies that ask for it.
    virtual void Interpolate() = 0;
    // A new managed Collision2D for the receiver of the 2D collision message
    // whose data this is; null without the managed classes.
    virtual System::Object* CreateCollision2D(const void* collision) = 0;
    // The nearest 2D collider along a 3D (camera) ray within the distance;
    // false, and hit unchanged, for none.
    virtual bool GetFirstRayIntersection(const Ray& ray, float distance, int32_t layerMask, RaycastHit2D& hit) = 0;
    // The game object a hit picks: its collider's body's, else the
    // collider's; null for a hit without collider.
    virtual GameObject* GetRayHitGameObject(const RaycastHit2D& hit) = 0;
    // The body component's linear velocity, (0, 0) for a static one.
    virtual Vector2f GetRigidbodyVelocity(Corva::Component& rigidbody) = 0;
    virtual bool IsRigidbodyKinematic(Corva::Component& rigidbody) = 0;
    // A particle system's 2D collisions: each particle's first collision
    // during its last move, appended with the forces on the bodies it hit;
    // the forces applied; and which segments touch any of the colliders.
    virtual void CollideParticles(float timeStep, const dynamic_array<ParticleCollisionBlock2D>& particles,
                                  int32_t particleCount, const ParticleCollisionParameters2D& parameters,
                                  dynamic_array<ParticleCollision2D>& collisions,
                                  dynamic_array<ParticleForce2D>& forces) = 0;
    virtual void ApplyParticleForces(const dynamic_array<ParticleForce2D>& forces) = 0;
    virtual void TestSegments(dynamic_array<ParticleSegmentBlock2D>& segments, Corva::Component* const* colliders,
                              int32_t colliderCount) = 0;
};

struct RaycastHit;
// The hit list as the physics code holds it; the alignment is spelled out
// because the hit record is not complete here.
using RaycastHitArray = dynamic_array<RaycastHit, 8>;

// The 3D scene's queries for other modules: the cameras' mouse events and
// flares cast rays, a particle system collides its particles.
class IRaycast
{
public:
    virtual ~IRaycast() {}
    // Each moving particle's nearest collision with the colliders of the
    // settings' layers (triggers pass), appended to events, with a force
    // record appended for each non-kinematic body hit while the game plays
    // with a positive collision force. Entries whose index is not below
    // particleCount are skipped.
    virtual void CollideParticlesWithWorld(const dynamic_array<ParticleCollisionPacket>& packets, int32_t particleCount,
                                           const ParticleCollisionSettings& settings,
                                           dynamic_array<ParticleCollisionEvent>& events,
                                           dynamic_array<ParticleForceRecord>& forces) = 0;
    // Adds each record's force at its point to its body, waking it.
    virtual void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) = 0;
    // Each particle's result: 1 when its move touches one of the colliders
    // (of active game objects, with a shape), else 0.
    virtual void TestParticlesAgainstColliders(dynamic_array<ParticleCollisionPacket>& packets,
                                               const dynamic_array<Corva::Component*>& colliders) = 0;
    // The nearest collider along a ray with a unit direction within the
    // distance; false, and hit unchanged, for none. triggerInteraction 0
    // takes the physics settings' choice, 1 ignores triggers, 2 hits them.
    virtual bool Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& hit,
                         float maxDistance) = 0;
    // Every hit along the ray, in the kit's order, in place of out's contents.
    virtual void RaycastAll(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHitArray& out,
                            float maxDistance) = 0;
    // The game object a hit picks: its collider's attached body's, else the
    // collider's; null for a hit without collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};

struct GUIContent;
class GUIStyle;
class UTF16String;
struct ColorRGBA32;
struct Rectf;
struct Vector2f;

namespace TextRendering
{
// The text module's cached layout of one text.
class TextMeshGenerator;
class Font;

class ITextRendering
{
public:
    virtual ~ITextRendering() {}
    // The cached layout of a text (never null; valid within the frame).
    virtual TextMeshGenerator* GetGenerator(const UTF16String& text, Font* font, int32_t anchor, int32_t alignment,
                                            bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                            float wrapWidth, float tabSize, float lineSpacing, float scale,
                                            int32_t style) = 0;
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) = 0;
    virtual int32_t GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect,
                                             const Vector2f& point) = 0;
    virtual void ClearCache() = 0;
    virtual int32_t GetCharactersThatFitWithinWidth(Font& font, const UTF16String& text, int32_t size, uint32_t style,
                                                    float width) = 0;
    // The layout of a GUI content's text in the style. The GUI passes its
    // fixed settings (two integers, two floats) and the width the text may
    // take, 0 for no limit.
    virtual TextMeshGenerator* GetGUIContentLayout(const GUIContent& content, const GUIStyle& style,
                                                   const UTF16String& text, int32_t intSetting0, int32_t intSetting1,
                                                   float floatSetting0, float floatSetting1, float availableWidth) = 0;
};
} // namespace TextRendering

// The Linkra transport, while a transport manager exists.
class ILinkraTransport
{
public:
    virtual ~ILinkraTransport() {}
    virtual bool IsRunning() const = 0;
};

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module);
IAudio* GetIAudio();
void SetIAudio(IAudio* module);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* module);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);
ILinkraTransport* GetILinkraTransport();
void SetILinkraTransport(ILinkraTransport* module);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* module);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* module);
IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);
TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);

// Modules that nothing in this program registers: the getters answer null
// (the VR module's only while no one installs one), and their callers take
// the path for an absent module.
class IOcclusionCullingModule;
class IVRModule
{
public:
    virtual ~IVRModule() {}
    // The graphics device forwards its VR device events here.
    virtual void IssueDeviceEvent(uint32_t first, uint32_t second) = 0;
    // The native device registry's plug-ins changed their devices.
    virtual void DevicesChanged() = 0;
};
// Told when a 3D collider is removed and at points of the 3D physics step.
class IColliderEventsModule;
// Told of every change of the player's pause state.
class IPauseListenerModule;
IOcclusionCullingModule* GetOcclusionCullingModuleInterface();
IVRModule* GetVRModuleInterface();
void SetVRModuleInterface(IVRModule* module);
IColliderEventsModule* GetColliderEventsModuleInterface();
IPauseListenerModule* GetPauseListenerModuleInterface();
