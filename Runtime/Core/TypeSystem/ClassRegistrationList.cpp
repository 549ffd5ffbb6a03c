/*
 * Holds the engine's built-in type records and the static tables that describe them, and feeds
 * both to the type registry. ClassImplementation objects link themselves into a list as they are
 * constructed, each tying a record to its factory, size and hooks. RegisterEngineClasses then
 * walks the tables, joins each class row with its implementation by record address, and hands the
 * result to the registry. It must therefore run after those objects exist. The remaining accessors
 * expose the tables themselves, by index or as a pointer and count, and do not depend on
 * registration having run.
 */
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"

#include "Runtime/Core/TypeSystem/TypeRegistry.h"

#include <iterator>

namespace TypeRecords
{
// Every base chain in the class tables ends at this record, through either EditorExtension or
// GameManager. All records here are constinit, so they get their starting value before any
// constructor runs and no later dynamic initialiser can overwrite one. Their addresses serve as
// type identities throughout the tables.
constinit TypeRecord Object;
constinit TypeRecord GameObject;
// A class with a namespace carries it as a prefix of the record's identifier, while its table row
// keeps the two apart: this one is className "Component" with classNamespace "Corva".
// UI_RectTransform, TextRendering_Font and TextRenderingPrivate_GUIText follow the same pattern.
constinit TypeRecord Corva_Component;
constinit TypeRecord LevelGameManager;
constinit TypeRecord Transform;
constinit TypeRecord TimeManager;
constinit TypeRecord GlobalGameManager;
constinit TypeRecord Behaviour;
constinit TypeRecord GameManager;
constinit TypeRecord AudioManager;
constinit TypeRecord InputManager;
constinit TypeRecord EditorExtension;
constinit TypeRecord Physics2DSettings;
constinit TypeRecord Camera;
constinit TypeRecord Material;
constinit TypeRecord MeshRenderer;
constinit TypeRecord Renderer;
constinit TypeRecord Texture;
constinit TypeRecord Texture2D;
constinit TypeRecord GraphicsSettings;
constinit TypeRecord MeshFilter;
constinit TypeRecord Mesh;
constinit TypeRecord QualitySettings;
constinit TypeRecord Shader;
constinit TypeRecord TextAsset;
constinit TypeRecord Rigidbody2D;
constinit TypeRecord Collider2D;
constinit TypeRecord Rigidbody;
constinit TypeRecord PhysicsManager;
constinit TypeRecord Collider;
constinit TypeRecord CircleCollider2D;
constinit TypeRecord PolygonCollider2D;
constinit TypeRecord BoxCollider2D;
constinit TypeRecord PhysicsMaterial2D;
constinit TypeRecord MeshCollider;
constinit TypeRecord BoxCollider;
constinit TypeRecord EdgeCollider2D;
constinit TypeRecord AnimationClip;
constinit TypeRecord TagManager;
constinit TypeRecord AudioListener;
constinit TypeRecord AudioSource;
constinit TypeRecord AudioClip;
constinit TypeRecord RenderTexture;
constinit TypeRecord Cubemap;
constinit TypeRecord GUILayer;
constinit TypeRecord ScriptMapper;
constinit TypeRecord Animator;
constinit TypeRecord DelayedCallManager;
constinit TypeRecord RenderSettings;
constinit TypeRecord Animation;
constinit TypeRecord MonoBehaviour;
constinit TypeRecord MonoScript;
constinit TypeRecord MonoManager;
constinit TypeRecord Texture3D;
constinit TypeRecord FlareLayer;
constinit TypeRecord TextRendering_Font;
constinit TypeRecord PlayerSettings;
constinit TypeRecord NamedObject;
constinit TypeRecord TextRenderingPrivate_GUIText;
constinit TypeRecord GUIElement;
constinit TypeRecord PhysicMaterial;
constinit TypeRecord SphereCollider;
constinit TypeRecord CapsuleCollider;
constinit TypeRecord BuildSettings;
constinit TypeRecord ResourceManager;
constinit TypeRecord NetworkManager;
constinit TypeRecord PreloadData;
constinit TypeRecord MasterServerInterface;
constinit TypeRecord LightmapSettings;
constinit TypeRecord AudioReverbZone;
constinit TypeRecord AudioBehaviour;
constinit TypeRecord Texture2DArray;
constinit TypeRecord Motion;
constinit TypeRecord SpriteRenderer;
constinit TypeRecord Sprite;
constinit TypeRecord SpriteAtlas;
constinit TypeRecord Avatar;
constinit TypeRecord AvatarMask;
constinit TypeRecord RuntimeAnimatorController;
constinit TypeRecord UI_RectTransform;
constinit TypeRecord AnchoredJoint2D;
constinit TypeRecord Joint2D;
constinit TypeRecord SpringJoint2D;
constinit TypeRecord SampleClip;
constinit TypeRecord RuntimeInitializeOnLoadManager;
constinit TypeRecord LowerResBlitTexture;
// The records from here to Void are filled through kNonObjectTypes. They get a name and an ID but
// no base, factory or hooks from this code.
constinit TypeRecord Int;
constinit TypeRecord Bool;
constinit TypeRecord Float;
constinit TypeRecord MonoObject;
constinit TypeRecord Collision;
// Within this namespace the name means the record, not the math type, so code that adds a using
// directive for TypeRecords can make Vector3f ambiguous.
constinit TypeRecord Vector3f;
constinit TypeRecord RootMotionData;
constinit TypeRecord Collision2D;
constinit TypeRecord AudioMixerLiveUpdateFloat;
constinit TypeRecord AudioMixerLiveUpdateBool;
constinit TypeRecord Polygon2D;
constinit TypeRecord Void;
// The records from here to Skybox are described by kCodeOnlyClasses, so they are registered but do
// not appear in the indexed class list.
constinit TypeRecord CustomRenderTexture;
constinit TypeRecord Flare;
constinit TypeRecord LightProbes;
constinit TypeRecord LODGroup;
constinit TypeRecord SubstanceArchive;
constinit TypeRecord ProceduralMaterial;
constinit TypeRecord ProceduralTexture;
constinit TypeRecord RendererGroup;
constinit TypeRecord NetworkView;
constinit TypeRecord ShaderVariantCollection;
constinit TypeRecord Skybox;
constinit TypeRecord SpriteTilingProperty;
constinit TypeRecord CompositeCollider2D;
constinit TypeRecord ControllerColliderHit;
// One shared record sits on both sides of each pair at the end of kComponentRequirementPairs. No
// table here registers it, so those pairs match no class that RegisterEngineClasses registers,
// although their rows still count towards the total.
constinit TypeRecord StrippedClass;
// Serves as an attribute's type rather than as a class: kUnusedAssetAttributes points at it, and
// rows opt in through hasUnusedAssetAttribute.
constinit TypeRecord UnusedAssetCollectionAttribute;
} // namespace TypeRecords

namespace
{
// Head of the singly linked list of ClassImplementation objects, newest first. It has to be
// constant-initialised because constructors in other translation units may push to it during
// start-up in an unspecified order; an initialiser that ran later would drop what they had added.
// Nothing here locks it.
constinit const ClassImplementation* s_FirstImplementation = nullptr;

// One row of static class data, known without the class's own code. The factory, instance size and
// hooks are not here, because they come from a ClassImplementation if one exists. Rows are
// positional aggregates, so inserting or reordering a field silently shifts the values in both
// class tables.
struct ClassListEntry
{
    // Where the registry is to put the finished record, and also the key by which
    // ClassImplementation::Find matches the class.
    TypeRecord* record;
    const char* className;
    const char* classNamespace;
    // Identifies the class independently of its row position, so rows can move without changing
    // it. A new row needs a value that no other table uses.
    int32_t persistentTypeID;
    // Only the address is taken, so the base may stand further down the table. Behaviour, the
    // first row, names Corva_Component, which is the second.
    const TypeRecord* base;
    // The three flags are adjacent bools that the compiler cannot tell apart if swapped.
    // Behaviour's true, false, false makes it abstract, Camera's false, true, false makes it
    // sealed, and Mesh's false, false, true gives it the attribute.
    bool isAbstract;
    bool isSealed;
    bool hasUnusedAssetAttribute;
};

// Needs static storage because the attribute below keeps its address, not its value.
const bool kAttributeValue = true;
// Shared by each class whose row sets hasUnusedAssetAttribute. Registrations carry a pointer to
// this array, so it must outlive them, and RegisterClassListEntry passes a fixed count of 1, which
// has to change if an element is added.
const TypeAttribute kUnusedAssetAttributes[] = {{&TypeRecords::UnusedAssetCollectionAttribute, &kAttributeValue}};

// clang-format off
const ClassListEntry kClassList[] = {
    {&TypeRecords::Behaviour, "Behaviour", "", 8, &TypeRecords::Corva_Component, true, false, false},
    {&TypeRecords::Corva_Component, "Component", "Corva", 2, &TypeRecords::EditorExtension, false, false, false},
    {&TypeRecords::EditorExtension, "EditorExtension", "", 18, &TypeRecords::Object, true, false, false},
    {&TypeRecords::Camera, "Camera", "", 20, &TypeRecords::Behaviour, false, true, false},
    {&TypeRecords::GameObject, "GameObject", "", 1, &TypeRecords::EditorExtension, false, false, false},
    {&TypeRecords::MeshFilter, "MeshFilter", "", 33, &TypeRecords::Corva_Component, false, false, false},
    {&TypeRecords::Renderer, "Renderer", "", 25, &TypeRecords::Corva_Component, true, false, false},
    {&TypeRecords::GUILayer, "GUILayer", "", 92, &TypeRecords::Behaviour, false, false, false},
    {&TypeRecords::Mesh, "Mesh", "", 43, &TypeRecords::NamedObject, false, false, true},
    {&TypeRecords::NamedObject, "NamedObject", "", 130, &TypeRecords::EditorExtension, true, false, false},
    {&TypeRecords::MonoBehaviour, "MonoBehaviour", "", 114, &TypeRecords::Behaviour, false, true, false},
    {&TypeRecords::Shader, "Shader", "", 48, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::Material, "Material", "", 21, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::Sprite, "Sprite", "", 213, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::SpriteAtlas, "SpriteAtlas", "", 1399865716, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::SpriteRenderer, "SpriteRenderer", "", 212, &TypeRecords::Renderer, false, true, false},
    {&TypeRecords::TextAsset, "TextAsset", "", 49, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::Texture, "Texture", "", 27, &TypeRecords::NamedObject, true, false, true},
    {&TypeRecords::Texture2D, "Texture2D", "", 28, &TypeRecords::Texture, false, false, true},
    {&TypeRecords::RenderTexture, "RenderTexture", "", 84, &TypeRecords::Texture, false, false, true},
    {&TypeRecords::Transform, "Transform", "", 4, &TypeRecords::Corva_Component, false, false, false},
    {&TypeRecords::UI_RectTransform, "RectTransform", "UI", 224, &TypeRecords::Transform, false, true, false},
    {&TypeRecords::Rigidbody, "Rigidbody", "", 54, &TypeRecords::Corva_Component, false, true, false},
    {&TypeRecords::Collider, "Collider", "", 56, &TypeRecords::Corva_Component, true, false, false},
    {&TypeRecords::BoxCollider, "BoxCollider", "", 65, &TypeRecords::Collider, false, true, false},
    {&TypeRecords::SphereCollider, "SphereCollider", "", 135, &TypeRecords::Collider, false, true, false},
    {&TypeRecords::MeshCollider, "MeshCollider", "", 64, &TypeRecords::Collider, false, true, false},
    {&TypeRecords::CapsuleCollider, "CapsuleCollider", "", 136, &TypeRecords::Collider, false, true, false},
    {&TypeRecords::Rigidbody2D, "Rigidbody2D", "", 50, &TypeRecords::Corva_Component, false, true, false},
    {&TypeRecords::Collider2D, "Collider2D", "", 53, &TypeRecords::Behaviour, true, false, false},
    {&TypeRecords::CircleCollider2D, "CircleCollider2D", "", 58, &TypeRecords::Collider2D, false, true, false},
    {&TypeRecords::BoxCollider2D, "BoxCollider2D", "", 61, &TypeRecords::Collider2D, false, true, false},
    {&TypeRecords::EdgeCollider2D, "EdgeCollider2D", "", 68, &TypeRecords::Collider2D, false, true, false},
    {&TypeRecords::PolygonCollider2D, "PolygonCollider2D", "", 60, &TypeRecords::Collider2D, false, true, false},
    {&TypeRecords::Joint2D, "Joint2D", "", 230, &TypeRecords::Behaviour, true, false, false},
    {&TypeRecords::AnchoredJoint2D, "AnchoredJoint2D", "", 229, &TypeRecords::Joint2D, true, false, false},
    {&TypeRecords::AudioClip, "AudioClip", "", 83, &TypeRecords::SampleClip, false, false, false},
    {&TypeRecords::SampleClip, "SampleClip", "", 271, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::AudioListener, "AudioListener", "", 81, &TypeRecords::AudioBehaviour, false, false, false},
    {&TypeRecords::AudioBehaviour, "AudioBehaviour", "", 180, &TypeRecords::Behaviour, true, false, false},
    {&TypeRecords::AudioSource, "AudioSource", "", 82, &TypeRecords::AudioBehaviour, false, false, false},
    {&TypeRecords::Animation, "Animation", "", 111, &TypeRecords::Behaviour, false, true, false},
    {&TypeRecords::Animator, "Animator", "", 95, &TypeRecords::Behaviour, false, false, false},
    {&TypeRecords::TextRenderingPrivate_GUIText, "GUIText", "TextRenderingPrivate", 132, &TypeRecords::GUIElement, false, false, false},
    {&TypeRecords::GUIElement, "GUIElement", "", 133, &TypeRecords::Behaviour, true, false, false},
    {&TypeRecords::TextRendering_Font, "Font", "TextRendering", 128, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::PhysicMaterial, "PhysicMaterial", "", 134, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::PhysicsMaterial2D, "PhysicsMaterial2D", "", 62, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::MeshRenderer, "MeshRenderer", "", 23, &TypeRecords::Renderer, false, true, false},
    {&TypeRecords::AnimationClip, "AnimationClip", "", 74, &TypeRecords::Motion, false, false, false},
    {&TypeRecords::Motion, "Motion", "", 207, &TypeRecords::NamedObject, true, false, false},
    {&TypeRecords::Avatar, "Avatar", "", kAvatarClassID, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::AvatarMask, "AvatarMask", "", kAvatarMaskClassID, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::RuntimeAnimatorController, "RuntimeAnimatorController", "", kRuntimeAnimatorControllerClassID, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::SpringJoint2D, "SpringJoint2D", "", 231, &TypeRecords::AnchoredJoint2D, false, true, false},
    {&TypeRecords::PreloadData, "PreloadData", "", 150, &TypeRecords::NamedObject, false, false, true},
    {&TypeRecords::Cubemap, "Cubemap", "", 89, &TypeRecords::Texture2D, false, false, true},
    {&TypeRecords::Texture3D, "Texture3D", "", 117, &TypeRecords::Texture, false, false, true},
    {&TypeRecords::Texture2DArray, "Texture2DArray", "", 187, &TypeRecords::Texture, false, false, true},
    {&TypeRecords::LowerResBlitTexture, "LowerResBlitTexture", "", 1480428607, &TypeRecords::Texture, false, false, true},
    {&TypeRecords::MonoScript, "MonoScript", "", 115, &TypeRecords::TextAsset, false, false, true},
    {&TypeRecords::NetworkManager, "NetworkManager", "", 149, &TypeRecords::GlobalGameManager, false, false, true},
    {&TypeRecords::GlobalGameManager, "GlobalGameManager", "", 6, &TypeRecords::GameManager, true, false, false},
    {&TypeRecords::GameManager, "GameManager", "", 9, &TypeRecords::Object, true, false, false},
    {&TypeRecords::AudioManager, "AudioManager", "", 11, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::PhysicsManager, "PhysicsManager", "", 55, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::PlayerSettings, "PlayerSettings", "", 129, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::BuildSettings, "BuildSettings", "", 141, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::InputManager, "InputManager", "", 13, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager", "", 300, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::TimeManager, "TimeManager", "", 5, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::TagManager, "TagManager", "", 78, &TypeRecords::GlobalGameManager, false, true, true},
    {&TypeRecords::GraphicsSettings, "GraphicsSettings", "", 30, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::DelayedCallManager, "DelayedCallManager", "", 98, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::QualitySettings, "QualitySettings", "", 47, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::ResourceManager, "ResourceManager", "", 147, &TypeRecords::GlobalGameManager, false, false, true},
    {&TypeRecords::MonoManager, "MonoManager", "", 116, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::MasterServerInterface, "MasterServerInterface", "", 155, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::Physics2DSettings, "Physics2DSettings", "", 19, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::ScriptMapper, "ScriptMapper", "", 94, &TypeRecords::GlobalGameManager, false, false, false},
    {&TypeRecords::RenderSettings, "RenderSettings", "", 104, &TypeRecords::LevelGameManager, false, false, false},
    {&TypeRecords::LevelGameManager, "LevelGameManager", "", 3, &TypeRecords::GameManager, true, false, false},
    {&TypeRecords::LightmapSettings, "LightmapSettings", "", 157, &TypeRecords::LevelGameManager, false, false, false},
    {&TypeRecords::FlareLayer, "FlareLayer", "", 124, &TypeRecords::Behaviour, false, false, false},
    {&TypeRecords::AudioReverbZone, "AudioReverbZone", "", 167, &TypeRecords::Behaviour, false, false, false},
};

// Classes made only in code, which no file or script names by ID, and this
// build's own asset classes, which files name by an ID of its own.
const ClassListEntry kCodeOnlyClasses[] = {
    {&TypeRecords::CustomRenderTexture, "CustomRenderTexture", "", 1129468760, &TypeRecords::RenderTexture, false, false, true},
    {&TypeRecords::Flare, "Flare", "", 1179402578, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::LightProbes, "LightProbes", "", 1280332354, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::LODGroup, "LODGroup", "", 1280263239, &TypeRecords::Corva_Component, false, false, false},
    {&TypeRecords::SubstanceArchive, "SubstanceArchive", "", kSubstanceArchiveClassID, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::ProceduralMaterial, "ProceduralMaterial", "", kProceduralMaterialClassID, &TypeRecords::Material, false, false, false},
    {&TypeRecords::ProceduralTexture, "ProceduralTexture", "", kProceduralTextureClassID, &TypeRecords::Texture, false, false, false},
    {&TypeRecords::RendererGroup, "RendererGroup", "", 1380405840, &TypeRecords::Behaviour, false, false, false},
    {&TypeRecords::NetworkView, "NetworkView", "", 1314346583, &TypeRecords::Behaviour, false, false, false},
    {&TypeRecords::ShaderVariantCollection, "ShaderVariantCollection", "", 1398162252, &TypeRecords::NamedObject, false, false, false},
    {&TypeRecords::Skybox, "Skybox", "", 1397446978, &TypeRecords::Behaviour, false, false, false},
};

// A row for a type outside the Object hierarchy, hence no base or flags. Its namespace is not
// stored either; registration passes an empty one.
struct NonObjectTypeEntry
{
    TypeRecord* record;
    const char* name;
    int32_t persistentTypeID;
};

// IDs run from 100000 to 100011, each used once, but the rows are not in ID order: position 3 is
// void with 100011. Look a type up by its ID or record, never by adding its position to 100000.
// These rows also take the first indices in GetEngineClassListEntry, so adding one shifts the
// index of every class after them.
const NonObjectTypeEntry kNonObjectTypes[] = {
    {&TypeRecords::Int, "int", 100000},
    {&TypeRecords::Bool, "bool", 100001},
    {&TypeRecords::Float, "float", 100002},
    {&TypeRecords::Void, "void", 100011},
    {&TypeRecords::Polygon2D, "Polygon2D", 100010},
    {&TypeRecords::Vector3f, "Vector3f", 100005},
    {&TypeRecords::AudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", 100009},
    {&TypeRecords::AudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", 100008},
    {&TypeRecords::Collision, "Collision", 100004},
    {&TypeRecords::Collision2D, "Collision2D", 100007},
    {&TypeRecords::MonoObject, "MonoObject", 100003},
    {&TypeRecords::RootMotionData, "RootMotionData", 100006},
};

// Each row names a component class and one class it requires. A class with two requirements takes
// two rows, as Joint2D does for Transform and Rigidbody2D. Subclasses may repeat a base's row, as
// BoxCollider does beside Collider, and the same pair may occur twice, as SpriteRenderer with
// Transform does, so a consumer must tolerate duplicates.
const ComponentRequirementPair kComponentRequirementPairs[] = {
    {&TypeRecords::Camera, &TypeRecords::Transform},
    {&TypeRecords::FlareLayer, &TypeRecords::Camera},
    {&TypeRecords::MeshFilter, &TypeRecords::Transform},
    {&TypeRecords::Renderer, &TypeRecords::Transform},
    {&TypeRecords::MeshRenderer, &TypeRecords::Transform},
    {&TypeRecords::GUIElement, &TypeRecords::Transform},
    {&TypeRecords::GUILayer, &TypeRecords::Camera},
    {&TypeRecords::SpriteRenderer, &TypeRecords::Transform},
    {&TypeRecords::SpriteRenderer, &TypeRecords::Transform},
    {&TypeRecords::Rigidbody, &TypeRecords::Transform},
    {&TypeRecords::Collider, &TypeRecords::Transform},
    {&TypeRecords::BoxCollider, &TypeRecords::Transform},
    {&TypeRecords::SphereCollider, &TypeRecords::Transform},
    {&TypeRecords::MeshCollider, &TypeRecords::Transform},
    {&TypeRecords::CapsuleCollider, &TypeRecords::Transform},
    {&TypeRecords::Rigidbody2D, &TypeRecords::Transform},
    {&TypeRecords::Collider2D, &TypeRecords::Transform},
    {&TypeRecords::CircleCollider2D, &TypeRecords::Transform},
    {&TypeRecords::BoxCollider2D, &TypeRecords::Transform},
    {&TypeRecords::EdgeCollider2D, &TypeRecords::Transform},
    {&TypeRecords::PolygonCollider2D, &TypeRecords::Transform},
    {&TypeRecords::Joint2D, &TypeRecords::Transform},
    {&TypeRecords::Joint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::AnchoredJoint2D, &TypeRecords::Transform},
    {&TypeRecords::AnchoredJoint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::SpringJoint2D, &TypeRecords::Transform},
    {&TypeRecords::SpringJoint2D, &TypeRecords::Rigidbody2D},
    {&TypeRecords::AudioListener, &TypeRecords::Transform},
    {&TypeRecords::AudioSource, &TypeRecords::Transform},
    {&TypeRecords::AudioReverbZone, &TypeRecords::Transform},
    // The pairs of classes that this build leaves out.
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
    {&TypeRecords::StrippedClass, &TypeRecords::StrippedClass},
};
// clang-format on
} // namespace

// Links the object into the list as a side effect of construction. The initialiser of m_Next reads
// the old head before the body replaces it, so constructing A and then B gives B, A, null. The
// list holds the raw address and nothing here unlinks it, so an instance must stay alive and in
// place for as long as Find may be called.
ClassImplementation::ClassImplementation(const TypeRecord* record_, TypeFactoryFunction factory_, int32_t size_,
                                         TypeHookFunction initializeHook_, TypeHookFunction postInitializeHook_,
                                         TypeHookFunction cleanupHook_)
    : record(record_), factory(factory_), size(size_), initializeHook(initializeHook_),
      postInitializeHook(postInitializeHook_), cleanupHook(cleanupHook_), m_Next(s_FirstImplementation)
{
    // Has to come after m_Next has taken the old head; the other way round the object would point
    // at itself and Find would loop forever on a record that is not in the list.
    s_FirstImplementation = this;
}

// Returns the implementation registered for exactly this record, comparing addresses and not names
// or IDs. The result is borrowed from the list.
const ClassImplementation* ClassImplementation::Find(const TypeRecord* record)
{
    // A linear walk from the newest entry, so if two implementations name the same record, the one
    // constructed last wins. The cost is paid once per class row during registration.
    for (const ClassImplementation* implementation = s_FirstImplementation; implementation != nullptr;
         implementation = implementation->m_Next)
        if (implementation->record == record)
            return implementation;
    // Null is an ordinary result, not an error: the class simply has no implementation linked in,
    // and its caller then registers the table data alone.
    return nullptr;
}

namespace
{
// Joins a table row with the class's implementation, if any, and submits the result. The static
// data is set first so that a class without an implementation still gets its name, ID, base and
// flags.
void RegisterClassListEntry(TypeRegistry& registry, const ClassListEntry& entry)
{
    // A temporary that lives only for this call, so the registry has to take what it needs before
    // RegisterType returns. The tables it points into are static and remain valid.
    TypeRegistration registration;
    registration.record.base = entry.base;
    registration.record.className = entry.className;
    registration.record.classNamespace = entry.classNamespace;
    registration.record.persistentTypeID = entry.persistentTypeID;
    // Stays 0 when no implementation is found; otherwise the implementation's size replaces it
    // below.
    registration.record.size = 0;
    registration.record.isAbstract = entry.isAbstract;
    registration.record.isSealed = entry.isSealed;
    // Rows without the flag leave both attribute fields at the values TypeRegistration starts
    // with.
    if (entry.hasUnusedAssetAttribute)
    {
        registration.record.attributes = kUnusedAssetAttributes;
        registration.record.attributeCount = 1;
    }
    // The global record is not written here. The description travels in registration.record, and
    // this tells the registry which global record it belongs to.
    registration.destination = entry.record;
    // Sees only the implementations constructed so far. One constructed after this call is not
    // picked up, and its class would be registered without factory and hooks.
    if (const ClassImplementation* implementation = ClassImplementation::Find(entry.record))
    {
        // The factory and size are copied together from the same object, so the size always
        // belongs to the type which that factory serves.
        registration.record.factory = implementation->factory;
        registration.record.size = implementation->size;
        registration.initializeHook = implementation->initializeHook;
        registration.postInitializeHook = implementation->postInitializeHook;
        registration.cleanupHook = implementation->cleanupHook;
    }
    registry.RegisterType(registration);
}
} // namespace

// Registers the non-object types first, then the listed classes, then the code-only ones. Call it
// once the static ClassImplementation objects have been constructed, since each row's lookup
// happens during this pass.
void RegisterEngineClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    // The ID goes first here, before the record, unlike the field order of the row.
    for (const NonObjectTypeEntry& entry : kNonObjectTypes)
        registry.RegisterNonObjectType(entry.persistentTypeID, entry.record, entry.name, "");
    // Rows go in as they stand and are not sorted by inheritance, so a class can reach the
    // registry before its base: Camera precedes Renderer but follows Behaviour, while AudioClip
    // comes before its base SampleClip.
    for (const ClassListEntry& entry : kClassList)
        RegisterClassListEntry(registry, entry);
    // These take the same path as the listed classes. Only the table differs, which keeps them out
    // of the count and index functions below.
    for (const ClassListEntry& entry : kCodeOnlyClasses)
        RegisterClassListEntry(registry, entry);
}

// Gives the upper bound for GetEngineClassListEntry. Code-only classes are left out, so this is
// smaller than the number of types that RegisterEngineClasses submits.
size_t GetEngineClassListCount()
{
    // The sum must cover the same two tables that GetEngineClassListEntry indexes; changing one
    // function without the other would hide entries or yield empty ones.
    return std::size(kNonObjectTypes) + std::size(kClassList);
}

// Treats the two tables as one sequence, non-object types first. With 12 non-object rows, index 3
// gives void, while index 15 becomes 3 in kClassList and gives Camera with ID 20.
EngineClassListEntry GetEngineClassListEntry(size_t index)
{
    if (index < std::size(kNonObjectTypes))
    {
        const NonObjectTypeEntry& entry = kNonObjectTypes[index];
        return EngineClassListEntry{entry.record, entry.name, entry.persistentTypeID};
    }
    // Cannot wrap, although size_t is unsigned, because the branch above has already returned for
    // every smaller index.
    index -= std::size(kNonObjectTypes);
    // An index past the end yields a null record, an empty name and ID 0. Test the record to
    // detect this, since every real row has one.
    if (index >= std::size(kClassList))
        return EngineClassListEntry{nullptr, "", 0};
    const ClassListEntry& entry = kClassList[index];
    // The namespace is dropped, so Corva_Component is reported as plain "Component". Use the
    // record or ID where names could clash.
    return EngineClassListEntry{entry.record, entry.className, entry.persistentTypeID};
}

// Hands out a view of the static table, not a copy: the caller must not free it, and it stays
// valid for the life of the program.
ComponentRequirementPairs GetComponentRequirementPairs()
{
    // The count comes from the array type at compile time, so new rows are included without
    // further edits. It covers the repeated and StrippedClass rows too, so it is not a count of
    // distinct requirements.
    return ComponentRequirementPairs{kComponentRequirementPairs,
                                     sizeof(kComponentRequirementPairs) / sizeof(kComponentRequirementPairs[0])};
}
