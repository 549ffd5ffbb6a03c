#pragma once

#include "Runtime/Core/TypeSystem/TypeRecord.h"

#include <cstddef>
#include <cstdint>

// The static record of every engine class of this build, of the non-object
// types and of the few types that are referred to but never registered. A
// class's C++ code refers to its record here (CORVA_DECLARE_OBJECT_CLASS);
// the registration list fills it.
namespace TypeRecords
{
extern TypeRecord Object;
extern TypeRecord GameObject;
extern TypeRecord Corva_Component;
extern TypeRecord LevelGameManager;
extern TypeRecord Transform;
extern TypeRecord TimeManager;
extern TypeRecord GlobalGameManager;
extern TypeRecord Behaviour;
extern TypeRecord GameManager;
extern TypeRecord AudioManager;
extern TypeRecord InputManager;
extern TypeRecord EditorExtension;
extern TypeRecord Physics2DSettings;
extern TypeRecord Camera;
extern TypeRecord Material;
extern TypeRecord MeshRenderer;
extern TypeRecord Renderer;
extern TypeRecord Texture;
extern TypeRecord Texture2D;
extern TypeRecord GraphicsSettings;
extern TypeRecord MeshFilter;
extern TypeRecord Mesh;
extern TypeRecord QualitySettings;
extern TypeRecord Shader;
extern TypeRecord TextAsset;
extern TypeRecord Rigidbody2D;
extern TypeRecord Collider2D;
extern TypeRecord Rigidbody;
extern TypeRecord PhysicsManager;
extern TypeRecord Collider;
extern TypeRecord CircleCollider2D;
extern TypeRecord PolygonCollider2D;
extern TypeRecord BoxCollider2D;
extern TypeRecord PhysicsMaterial2D;
extern TypeRecord MeshCollider;
extern TypeRecord BoxCollider;
extern TypeRecord EdgeCollider2D;
extern TypeRecord AnimationClip;
extern TypeRecord TagManager;
extern TypeRecord AudioListener;
extern TypeRecord AudioSource;
extern TypeRecord AudioClip;
extern TypeRecord RenderTexture;
extern TypeRecord Cubemap;
extern TypeRecord GUILayer;
extern TypeRecord ScriptMapper;
extern TypeRecord Animator;
extern TypeRecord DelayedCallManager;
extern TypeRecord RenderSettings;
extern TypeRecord Animation;
extern TypeRecord MonoBehaviour;
extern TypeRecord MonoScript;
extern TypeRecord MonoManager;
extern TypeRecord Texture3D;
extern TypeRecord FlareLayer;
extern TypeRecord TextRendering_Font;
extern TypeRecord PlayerSettings;
extern TypeRecord NamedObject;
extern TypeRecord TextRenderingPrivate_GUIText;
extern TypeRecord GUIElement;
extern TypeRecord PhysicMaterial;
extern TypeRecord SphereCollider;
extern TypeRecord CapsuleCollider;
extern TypeRecord BuildSettings;
extern TypeRecord ResourceManager;
extern TypeRecord NetworkManager;
extern TypeRecord PreloadData;
extern TypeRecord MasterServerInterface;
extern TypeRecord LightmapSettings;
extern TypeRecord AudioReverbZone;
extern TypeRecord AudioBehaviour;
extern TypeRecord Texture2DArray;
extern TypeRecord Motion;
extern TypeRecord SpriteRenderer;
extern TypeRecord Sprite;
extern TypeRecord SpriteAtlas;
extern TypeRecord Avatar;
extern TypeRecord AvatarMask;
extern TypeRecord RuntimeAnimatorController;
extern TypeRecord UI_RectTransform;
extern TypeRecord AnchoredJoint2D;
extern TypeRecord Joint2D;
extern TypeRecord SpringJoint2D;
extern TypeRecord SampleClip;
extern TypeRecord RuntimeInitializeOnLoadManager;
extern TypeRecord LowerResBlitTexture;
// Classes the build's list does not name, registered by RegisterEngineClasses
// after it under persistent IDs of this engine's own.
extern TypeRecord CustomRenderTexture;
extern TypeRecord Flare;
extern TypeRecord LightProbes;
extern TypeRecord LODGroup;
extern TypeRecord SubstanceArchive;
extern TypeRecord ProceduralMaterial;
extern TypeRecord ProceduralTexture;
extern TypeRecord RendererGroup;
extern TypeRecord NetworkView;
extern TypeRecord ShaderVariantCollection;
extern TypeRecord Skybox;

// Non-object types: parameter classes of script messages.
extern TypeRecord Int;
extern TypeRecord Bool;
extern TypeRecord Float;
extern TypeRecord MonoObject;
extern TypeRecord Collision;
extern TypeRecord Vector3f;
extern TypeRecord RootMotionData;
extern TypeRecord Collision2D;
extern TypeRecord AudioMixerLiveUpdateFloat;
extern TypeRecord AudioMixerLiveUpdateBool;
extern TypeRecord Polygon2D;
extern TypeRecord Void;

// Never registered in this build: they read as placeholders and compare
// unequal to every other record.
extern TypeRecord SpriteTilingProperty;
extern TypeRecord CompositeCollider2D;
extern TypeRecord ControllerColliderHit;
// Any class that this build leaves out, as named by the requirement pairs.
extern TypeRecord StrippedClass;
// The attribute type that marks the classes the unused-asset collection looks out for.
extern TypeRecord UnusedAssetCollectionAttribute;
} // namespace TypeRecords

// What a class's own code supplies for its record: the factory, the instance
// size and the hooks. Define one with static storage duration (through
// CORVA_IMPLEMENT_OBJECT_CLASS); a class of the list that has none registers
// with no factory and size 0.
class ClassImplementation
{
public:
    ClassImplementation(const TypeRecord* record, TypeFactoryFunction factory, int32_t size,
                        TypeHookFunction initializeHook = nullptr, TypeHookFunction postInitializeHook = nullptr,
                        TypeHookFunction cleanupHook = nullptr);
    ClassImplementation(const ClassImplementation&) = delete;
    ClassImplementation& operator=(const ClassImplementation&) = delete;

    static const ClassImplementation* Find(const TypeRecord* record);

    const TypeRecord* record;
    TypeFactoryFunction factory;
    int32_t size;
    TypeHookFunction initializeHook;
    TypeHookFunction postInitializeHook;
    TypeHookFunction cleanupHook;

private:
    const ClassImplementation* m_Next;
};

// Registers the non-object types, then every class of the build's class
// list, in the build's generated order, with the process-wide registry
// (Object itself is registered by the runtime initialisation). Runs once per
// engine start, before TypeRegistry::AssignRuntimeTypeIndices.
void RegisterEngineClasses();

// Persistent IDs of this engine's own asset classes that stored files name
// (the data builder writes them).
constexpr int32_t kSubstanceArchiveClassID = 1396851026;   // 'SBAR'
constexpr int32_t kProceduralMaterialClassID = 1347571028; // 'PRMT'
constexpr int32_t kProceduralTextureClassID = 1347572824;  // 'PRTX'
constexpr int32_t kAvatarClassID = 1096176722;                    // 'AVTR'
constexpr int32_t kAvatarMaskClassID = 1096174923;                // 'AVMK'
constexpr int32_t kRuntimeAnimatorControllerClassID = 1380008788; // 'RACT'

// The list in the order RegisterEngineClasses runs it: the non-object types,
// then the classes.
struct EngineClassListEntry
{
    const TypeRecord* record;
    const char* name;
    int32_t persistentTypeID;
};
size_t GetEngineClassListCount();
EngineClassListEntry GetEngineClassListEntry(size_t index);

// A component class and a class it requires on the same game object.
struct ComponentRequirementPair
{
    const TypeRecord* type;
    const TypeRecord* requiredType;
};

struct ComponentRequirementPairs
{
    const ComponentRequirementPair* pairs;
    size_t count;
};

// Readers skip the pairs in which either record has no runtime type index.
ComponentRequirementPairs GetComponentRequirementPairs();
