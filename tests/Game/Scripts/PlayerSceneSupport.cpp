/*
 * Builds the scene that player tests run in: a pool of footprints with their sprites, a portrait
 * camera, a stone to clone and a figure steered by a made-up gamepad. The constructor prepares
 * objects while they are inactive, wires their references and only then activates the figure;
 * after the first frame it hands the footprints to the pool. The remaining methods make sprites,
 * curves and clips for the set-up and the tests, set the stick, or copy the player's footprints,
 * the level's rays and the last clip for checking. Pads and screen geometry are global state, so
 * the destructor resets both.
 */
#include "tests/Game/Scripts/PlayerSceneSupport.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/Echo/ObjectPool.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;

::GameObject& Native(CorvaEngine::GameObject* object)
{
    // The object must still have its native side; the cached pointer is used as it is.
    return *static_cast<::GameObject*>(GetCachedNativePointer(object));
}

// T has to be the wrapper class that fits the type record, or a base of it, as the cast is not
// checked. A failed add is recorded but does not stop the test, because ASSERT macros need a void
// function.
template <class T> T* AddNative(CorvaEngine::GameObject* object, const TypeRecord* type)
{
    ::Corva::Component* added = AddComponent(Native(object), type);
    EXPECT_NE(added, nullptr);
    return static_cast<T*>(GetOrCreateScriptingWrapper(added));
}

// The order matters: it becomes the order of the definitions in the collection, and the footprints
// take their four names from the first four entries by index.
const char* const kImages[] = {"left", "leftGlow", "right", "rightGlow", "hand_up", "hand_down"};
} // namespace

PlayerSceneTest::PlayerSceneTest()
{
    settings->energyJitter = 0.0f;
    leftClips = Clips(2);
    rightClips = Clips(2);
    blueClips = Clips(1);

    CorvaEngine::GameObject* atlas = NewObject("Feet");
    collection = Add<PixToolkit::PixSpriteCollectionData>(atlas);
    Guarded(
        [&]
        {
            std::vector<PixToolkit::PixSpriteDefinition*> images;
            for (const char* name : kImages)
                images.push_back(SpriteToolkitTests::QuadDefinition(name, 0.5f, 1.0f));
            collection->collectionName = System::String::New("Feet");
            collection->definitions = SpriteToolkitTests::ArrayOf(images);
            // All the images share one material, held both by the collection and by each
            // definition.
            collection->materials = Nakri::Array<CorvaEngine::Material*>::New(1);
            collection->materials->GetData()[0] = material;
            for (PixToolkit::PixSpriteDefinition* image : images)
                image->material = material;
        });

    CorvaEngine::GameObject* pooled = NewObject("Footprints");
    pool = Add<Game::ObjectPool>(pooled);
    std::vector<CorvaEngine::GameObject*> made;
    // One curve serves all the footprints, rising in a straight line from 0 to 1.
    CorvaEngine::AnimationCurve* brightness = Curve(0.0f, 1.0f);
    for (int32_t i = 0; i < kFootprints; ++i)
    {
        CorvaEngine::GameObject* print = NewObject("Footprint");
        CorvaEngine::GameObject* overlay = NewObject("Overlay");
        CorvaEngine::GameObject* shape = NewObject("Print");
        Game::Footprint* footprint = nullptr;
        Guarded(
            [&]
            {
                // Inactive before the Footprint script is added, so the script does not start up
                // until something activates the object, by which time its sprites, names and curve
                // are set.
                print->SetActive(false);
                print->get_transform()->set_parent(pooled->get_transform());
                shape->get_transform()->set_parent(print->get_transform());
                overlay->get_transform()->set_parent(print->get_transform());
            });
        for (CorvaEngine::GameObject* part : {shape, overlay})
        {
            // Filter and renderer go on before the sprite, which then finds both on its object.
            // The overlay's renderer is also fetched for the footprint further down.
            AddNative<CorvaEngine::Component>(part, &TypeRecords::MeshFilter);
            AddNative<CorvaEngine::Component>(part, &TypeRecords::MeshRenderer);
        }
        auto* printSprite = Add<PixToolkit::PixSprite>(shape);
        auto* overlaySprite = Add<PixToolkit::PixSprite>(overlay);
        footprint = Add<Game::Footprint>(print);
        Guarded(
            [&]
            {
                for (PixToolkit::PixSprite* sprite : {printSprite, overlaySprite})
                    sprite->SetSprite(collection, 0);
                footprint->printSprite = printSprite;
                footprint->overlaySprite = overlaySprite;
                footprint->overlayRenderer = overlay->GetComponent<CorvaEngine::Renderer>();
                // Names rather than indices: the footprint finds its images in the collection by
                // these, so they must match the definitions made above.
                footprint->leftPrint = System::String::New(kImages[0]);
                footprint->leftOverlay = System::String::New(kImages[1]);
                footprint->rightPrint = System::String::New(kImages[2]);
                footprint->rightOverlay = System::String::New(kImages[3]);
                footprint->brightnessCurve = brightness;
            });
        made.push_back(print);
    }
    Guarded([&] { level->footprintPool = pool; });

    // A portrait screen of 320 x 480 under an orthographic camera of size 5.
    ResetScreenState();
    // Reported after the reset, so that nothing of an earlier test's screen remains.
    ReportScreenGeometry(kScreenWidth, kScreenHeight, kPortrait);
    CorvaEngine::GameObject* rig = NewObject("CameraRig", Vector3(0.0f, 0.0f, -10.0f));
    rigCamera = AddNative<CorvaEngine::Component>(rig, &TypeRecords::Camera);
    ::Camera* camera = static_cast<::Camera*>(GetCachedNativePointer(rigCamera));
    camera->SetOrthographic(true);
    // The size is half the height of the view: 480 pixels show 10 units, which makes 48 pixels a
    // unit.
    camera->SetOrthographicSize(5.0f);

    // The stone the player throws: an inactive scene object that throws clone.
    stonePrefab = NewObject("Stone");
    // Without gravity a body stays where it is put or moves as it is thrown, and does not drift
    // down as frames pass.
    AddNative<CorvaEngine::Rigidbody2D>(stonePrefab, &TypeRecords::Rigidbody2D)->set_gravityScale(0.0f);
    Guarded([&] { stonePrefab->SetActive(false); });
    Game::ThrownStone* stone = Add<Game::ThrownStone>(stonePrefab);
    Guarded([&] { stone->game = game; });

    figure = NewObject("Figure");
    // Held inactive until the wiring below is complete, since the scripts refer to each other and
    // to the game.
    Guarded([&] { figure->SetActive(false); });
    AddNative<CorvaEngine::Rigidbody2D>(figure, &TypeRecords::Rigidbody2D)->set_gravityScale(0.0f);
    hero = Add<Game::PlayerController>(figure);
    touch = Add<Game::PlayerTouchControls>(figure);
    gamepad = Add<Game::PlayerGamepadControls>(figure);
    pointer = Add<Game::PointerPanel>(figure);
    Guarded(
        [&]
        {
            // Steering comes from the gamepad kit; the pointer panel only
            // hands its (absent) demonstration on.
            touch->set_enabled(false);
            pointer->set_enabled(false);
            touch->player = hero;
            touch->cameraRig = rig->get_transform();
            gamepad->player = hero;
            gamepad->cameraRig = rig->get_transform();
            pointer->player = hero;
            pointer->game = game;
            hero->game = game;
            hero->pointer = pointer;
            hero->touchControls = touch;
            hero->gamepadControls = gamepad;
            hero->stonePrefab = stonePrefab;
            hero->leftStepClips = leftClips;
            hero->rightStepClips = rightClips;
            hero->blueZoneStepClips = blueClips;
            hero->shoutClips = Clips(3);
            hero->shoutClipThresholds = Game::PlayerController::FloatList::New();
            // Two limits, 0.3 and 0.7, part the charges into three ranges for the three clips.
            hero->shoutClipThresholds->Add(0.3f);
            hero->shoutClipThresholds->Add(0.7f);
            hero->shoutVolumeCurve = Curve(0.5f, 1.0f);
            game->player = hero;
            game->levelManager = level;
            game->echoSettings = settings;
            game->cameraRig = rig->get_transform();
            // Last in the block, so the scripts wake with all their references set.
            figure->SetActive(true);
        });
    // Before the first frame, so that a stick left over from another test cannot steer the figure.
    NoPad();
    // The pool's start empties its queue: the prepared footprints join it
    // after the first frame.
    Frame();
    Guarded(
        [&]
        {
            for (CorvaEngine::GameObject* print : made)
            {
                pool->queue->Enqueue(print);
                // The pool keeps its count beside the queue, so both have to change together.
                pool->available += 1;
            }
        });
}

PlayerSceneTest::~PlayerSceneTest()
{
    NoPad();
    ResetScreenState();
    // The collector's finalizers do not run before the test ends.
    for (CorvaEngine::AnimationCurve* curve : m_Curves)
        Guarded([&] { curve->Cleanup(); });
}

// Makes a sprite from the shared collection on an object of its own. A null parent leaves the
// object at the top of the scene; otherwise it is attached before the sprite is added.
PixToolkit::PixSprite* PlayerSceneTest::NewSprite(const char* name, CorvaEngine::Component* parent)
{
    CorvaEngine::GameObject* holder = NewObject(name);
    PixToolkit::PixSprite* sprite = nullptr;
    Guarded(
        [&]
        {
            if (parent != nullptr)
                holder->get_transform()->set_parent(parent->get_transform());
            sprite = AddSprite(holder, collection);
        });
    EXPECT_NE(sprite, nullptr);
    return sprite;
}

// Makes a straight line over the times 0 to 1. The span is 1, so the slope is simply to - from,
// and giving it to both tangents of both keys keeps the curve from bending: from 0.5 to 1.0 the
// slope is 0.5 and the middle gives 0.75.
CorvaEngine::AnimationCurve* PlayerSceneTest::Curve(float from, float to)
{
    auto* curve = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    auto* keys = static_cast<Nakri::Array<CorvaEngine::Keyframe>*>(
        Nakri::NewArray(Nakri::ClassOf<CorvaEngine::Keyframe>::Get(), 2));
    const float slope = to - from;
    (*keys)[0] = CorvaEngine::Keyframe(0.0f, from, slope, slope);
    (*keys)[1] = CorvaEngine::Keyframe(1.0f, to, slope, slope);
    curve->Construct(keys);
    // Remembered for the destructor, which cleans up what is listed here.
    m_Curves.push_back(curve);
    return curve;
}

// Makes a new clip for each entry, so a test can tell by the pointer which one was played. A count
// of zero gives an empty list.
Game::PlayerController::ClipList* PlayerSceneTest::Clips(int32_t count)
{
    Game::PlayerController::ClipList* clips = nullptr;
    Guarded([&] { clips = Game::PlayerController::ClipList::New(); });
    for (int32_t i = 0; i < count; ++i)
    {
        CorvaEngine::AudioClip* clip = MakeClip(0.05f);
        Guarded([&] { clips->Add(clip); });
    }
    return clips;
}

// Describes one pad and makes it the whole list of pads. The number 1 stays the same from call to
// call, so a new position reads as the same pad moved. No frame is played here; the controls see
// the stick when the next one runs.
void PlayerSceneTest::Stick(float x, float y, bool sneak)
{
    gamepadkit::HostGamepad pad;
    pad.instanceID = 1;
    pad.name = "Pad";
    pad.standard = true;
    pad.standardValues[1] = x;
    pad.standardValues[2] = y;
    pad.standardValues[13] = sneak ? 1.0f : 0.0f;
    Guarded([&] { GamepadKit::GamepadManager::Apply({pad}); });
}

// An empty list detaches whatever pad Stick applied.
void PlayerSceneTest::NoPad()
{
    Guarded([] { GamepadKit::GamepadManager::Apply({}); });
}

// A copy in the list's order. It does not follow later changes to the list, but its entries are
// the live footprints.
std::vector<Game::Footprint*> PlayerSceneTest::Prints() const
{
    std::vector<Game::Footprint*> prints;
    for (int32_t i = 0; i < hero->footprints->Count(); ++i)
        prints.push_back((*hero->footprints)[i]);
    return prints;
}

CorvaEngine::AudioClip* PlayerSceneTest::LastPlayedClip() const
{
    // New sources are taken to join at the end of this list, so its last entry is the latest
    // sound. With nothing playing the result is null, which also keeps the index from becoming -1.
    auto* playing = Game::GameAudio::get_Instance()->playingSources;
    if (playing->Count() == 0)
        return nullptr;
    CorvaEngine::AudioClip* clip = nullptr;
    Guarded([&] { clip = (*playing)[playing->Count() - 1]->source->get_clip(); });
    return clip;
}

// Like Prints, a copy of the list at this moment that points to the live rays.
std::vector<Game::SoundRay*> PlayerSceneTest::Rays() const
{
    std::vector<Game::SoundRay*> rays;
    for (int32_t i = 0; i < level->rays->Count(); ++i)
        rays.push_back((*level->rays)[i]);
    return rays;
}
} // namespace GameScriptsTests
