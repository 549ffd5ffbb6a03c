/*
 * Builds a complete level-select scene from code for each test and drives it frame by frame. The
 * constructor prepares every object the screen refers to, but no screen: a test first writes its
 * save with Progress and its list with Levels, then calls Open, which wires a new screen to those
 * objects and wakes it. From then on time passes only through Tick, which carries finger and
 * gamepad input to the scripts and then to the physics, while the readers report what the screen
 * has done. The destructor undoes the process-wide state, such as the level list, the review hook
 * and the input manager slot, so that tests don't see each other's.
 */
#include "tests/Game/Scripts/LevelSelectSceneSupport.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/UIKit/ScreenState.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/VirtualGamepads.h"

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;

// Shared by the whole process because the review hook is a plain function without context. The
// constructor sets it to zero, but it keeps growing within a test, so a loop over several cases
// has to compare differences.
int g_Reviews = 0;
void CountReview()
{
    ++g_Reviews;
}

::GameObject& Native(CorvaEngine::GameObject* object)
{
    return *static_cast<::GameObject*>(GetCachedNativePointer(object));
}

// Adds the component through the native type record and returns its managed wrapper cast to T,
// which may be a base class: the spring joints come back as AnchoredJoint2D. If the add fails, the
// expectation records it and the result is null, which the constructor's callers don't check
// before use.
template <class T> T* AddNative(CorvaEngine::GameObject* object, const TypeRecord* type)
{
    ::Corva::Component* added = AddComponent(Native(object), type);
    EXPECT_NE(added, nullptr);
    return added != nullptr ? Nakri::Cast<T>(GetOrCreateScriptingWrapper(added)) : nullptr;
}

// Screen pixels on the middle row.
constexpr float kRow = 240.0f;
} // namespace

// Reads the object's own flag, so a child can count as shown while its parent is inactive.
bool Shown(CorvaEngine::GameObject* object)
{
    bool on = false;
    Guarded([&] { on = object->get_activeSelf(); });
    return on;
}

// Asks about the component's object; whether the component itself is enabled plays no part.
bool Shown(CorvaEngine::Component* part)
{
    return Shown(part->get_gameObject());
}

Vector3 At(CorvaEngine::Component* part)
{
    Vector3 at;
    Guarded([&] { at = part->get_transform()->get_position(); });
    return at;
}

// The order matters: saved progress and statics are cleared first, then input and touches exist,
// then the scene objects are made, since the sprites need the collection and the template's
// sprites need the template.
LevelSelectSceneTest::LevelSelectSceneTest()
{
    ForgetProgress();
    g_Reviews = 0;
    Game::StoreReview::SetNativeEntryPoint(&CountReview);
    Game::LevelSelectScreen::hardModePending = false;
    Guarded(
        []
        {
            // Existing is asked so that a focus manager is removed if there is one; the test then
            // starts with no focus carried over.
            if (Game::FocusManager* manager = Game::FocusManager::Existing())
                CorvaEngine::Object::DestroyImmediate(manager->get_gameObject());
            GamepadKit::GamepadManager::Apply({});
        });

    InputManager::InitializeClass();
    input = NewTestObject<InputManager>();
    // Tick calls the manager directly through input, while engine code finds it through this slot,
    // so both must name the same object.
    SetGameManager(kManagerInputManager, input);
    ResetScreenState();
    touches = std::make_unique<ShellTouches>(uikit::Size{kScreenWidth, kScreenHeight});
    EXPECT_TRUE(touches->Launched());

    // A collection with a single image. Its definition and the first entry of its material list
    // use the same material, and every sprite of the scene is made from this collection.
    CorvaEngine::GameObject* atlas = NewObject("Cards");
    collection = Add<PixToolkit::PixSpriteCollectionData>(atlas);
    Guarded(
        [&]
        {
            PixToolkit::PixSpriteDefinition* image = SpriteToolkitTests::QuadDefinition("card", 1.0f, 1.0f);
            image->material = material;
            collection->collectionName = S("Cards");
            collection->definitions = SpriteToolkitTests::ArrayOf<PixToolkit::PixSpriteDefinition*>({image});
            collection->materials = Nakri::Array<CorvaEngine::Material*>::New(1);
            collection->materials->GetData()[0] = material;
        });

    // The card template: inactive, as the screen hides it before copying.
    cardTemplate = NewObject("CardTemplate", Vector3(0.0f, 500.0f, 0.0f));
    Guarded([&] { cardTemplate->SetActive(false); });
    // Without gravity on the body, the physics step in each Tick doesn't pull the cards down;
    // their joints and the screen decide where they go.
    AddNative<CorvaEngine::Rigidbody2D>(cardTemplate, &TypeRecords::Rigidbody2D)->set_gravityScale(0.0f);
    auto* left = AddNative<CorvaEngine::AnchoredJoint2D>(cardTemplate, &TypeRecords::SpringJoint2D);
    auto* right = AddNative<CorvaEngine::AnchoredJoint2D>(cardTemplate, &TypeRecords::SpringJoint2D);
    auto* item = Add<PixToolkit::PixUIItem>(cardTemplate);
    Game::LevelCard* card = Add<Game::LevelCard>(cardTemplate);
    // The index ties each name to a card field further down: 0 is the card's face, 3 the normal
    // lock, 5 the hard lock. A name inserted in the middle shifts the assignments after it.
    PixToolkit::PixSprite* sprites[7] = {};
    const char* const names[7] = {"Card", "Connector", "LongConnector", "Locked", "Mark", "HardLocked", "HardMark"};
    for (int i = 0; i < 7; ++i)
        sprites[i] = NewSprite(names[i], cardTemplate);
    CorvaEngine::GameObject* titleObject = NewObject("Title");
    CorvaEngine::GameObject* hardTitleObject = NewObject("HardTitle");
    CorvaEngine::GameObject* special = NewObject("Special");
    Guarded(
        [&]
        {
            // The titles and the special icon become children of the template, so they belong to
            // the hierarchy that is copied for each card.
            for (CorvaEngine::GameObject* part : {titleObject, hardTitleObject, special})
                part->get_transform()->set_parent(cardTemplate->get_transform());
            card->title = AddTextMesh(titleObject);
            card->hardTitle = AddTextMesh(hardTitleObject);
            card->button = item;
            card->leftJoint = left;
            card->rightJoint = right;
            card->cardSprite = sprites[0];
            card->connector = sprites[1];
            card->longConnector = sprites[2];
            card->lockedIcon = sprites[3];
            card->markIcon = sprites[4];
            card->hardLockedIcon = sprites[5];
            card->hardMarkIcon = sprites[6];
            card->specialIcon = special;
            sprites[0]->set_Color(CorvaEngine::Color(0.1f, 0.1f, 0.1f, 0.1f));
        });

    scrollTarget = NewObject("ScrollTarget")->get_transform();
    startPoint = NewObject("StartPoint", Vector3(-600.0f, 0.0f, 0.0f))->get_transform();
    slider = NewObject("Slider")->get_transform();

    // A portrait screen of 320 x 480: the rig's toolkit camera shows a world
    // unit a pixel at zoom 1.
    ReportScreenGeometry(kScreenWidth, kScreenHeight, kPortrait);
    CorvaEngine::GameObject* rig = NewObject("CameraRig", Vector3(0.0f, 0.0f, -10.0f));
    // Held as a plain Component; a test that needs the camera's own methods casts it down to
    // Camera.
    rigCamera = AddNative<CorvaEngine::Component>(rig, &TypeRecords::Camera);
    pixCamera = Add<PixToolkit::PixCamera>(rig);
    Guarded(
        [&]
        {
            pixCamera->cameraSettings->projection = PixToolkit::PixCameraSettings::kOrthographic;
            pixCamera->cameraSettings->orthographicPixelsPerMeter = 1.0f;
            pixCamera->nativeResolutionWidth = kScreenWidth;
            pixCamera->nativeResolutionHeight = kScreenHeight;
            rig->set_tag(S("MainCamera"));
            // Called after the projection, scale and native resolution are set, so that the matrix
            // is computed from these values and not from the defaults.
            pixCamera->UpdateCameraMatrix();
        });

    // Walks the addresses of the two members, so one body fills both, and comparing the address
    // picks the object's name.
    for (PixToolkit::PixUICamera** source : {&uiInputA, &uiInputB})
    {
        CorvaEngine::GameObject* holder = NewObject(source == &uiInputA ? "UIInputA" : "UIInputB");
        AddNative<CorvaEngine::Component>(holder, &TypeRecords::Camera);
        *source = Add<PixToolkit::PixUICamera>(holder);
    }
    title = NewSprite("Title", nullptr);
    CorvaEngine::GameObject* buttonObject = NewObject("Buttons");
    buttonSprite = NewSprite("ButtonImage", buttonObject);
    modeButton = NewObject("ModeButton");
    Add<PixToolkit::PixUIItem>(modeButton);
    // The collider is part of what the mode switch turns off and on again together with the touch
    // item, so the button needs both.
    AddNative<CorvaEngine::Component>(modeButton, &TypeRecords::BoxCollider);
    modeSprite = NewSprite("ModeImage", modeButton);
}

// Teardown runs against the build order: the managed state and the level objects go first, the
// touches settle while the input manager still exists, and the manager leaves its slot before it
// is destroyed, so that the slot never names a dead object.
LevelSelectSceneTest::~LevelSelectSceneTest()
{
    Guarded(
        [&]
        {
            Game::LevelSelectScreen::hardModePending = false;
            if (Game::FocusManager* manager = Game::FocusManager::Existing())
                CorvaEngine::Object::DestroyImmediate(manager->get_gameObject());
            GamepadKit::GamepadManager::Apply({});
            Game::GameData::get_Instance()->sceneParameter = nullptr;
        });
    DestroyObjects(m_Levels);
    Game::LevelList::set_Instance(nullptr);
    Game::StoreReview::SetNativeEntryPoint(nullptr);
    touches->Settle(input);
    touches.reset();
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
    ForgetProgress();
}

// With a null parent the sprite's object stays at the root. The parent is set before the sprite is
// added.
PixToolkit::PixSprite* LevelSelectSceneTest::NewSprite(const char* name, CorvaEngine::GameObject* parent)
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

// Replaces the whole save. Progress(5, 0) writes {"normal":5,"hard":0,"reviewRequested":false}. It
// must come before Open, because the screen takes its progress when it wakes.
void LevelSelectSceneTest::Progress(int32_t normal, int32_t hard, bool reviewRequested)
{
    ForgetProgress();
    WriteProgressFile("{\"normal\":" + std::to_string(normal) + ",\"hard\":" + std::to_string(hard) +
                      ",\"reviewRequested\":" + (reviewRequested ? "true" : "false") + "}");
}

void LevelSelectSceneTest::Levels(int32_t count)
{
    Guarded([&] { m_Levels = MakeLevelList(count, 0); });
}

// The holder is inactive while the component is added and its references are filled in; activating
// it last lets the screen wake with everything in place, including the scene parameter. The first
// Tick is already spent on return, so the scene clock stands one frame after the wake.
Game::LevelSelectScreen* LevelSelectSceneTest::Open(Game::LevelSelectParameter* parameter, bool wavy)
{
    CorvaEngine::GameObject* holder = NewObject("LevelSelect");
    Guarded(
        [&]
        {
            holder->SetActive(false);
            screen = holder->AddComponent<Game::LevelSelectScreen>();
            screen->title = title;
            screen->cardTemplate = cardTemplate;
            screen->cameraRig = pixCamera;
            screen->camera = pixCamera;
            screen->slider = slider;
            screen->uiInputA = uiInputA;
            screen->uiInputB = uiInputB;
            screen->scrollTarget = scrollTarget;
            screen->startPoint = startPoint;
            screen->modeButton = modeButton;
            screen->music = screenMusic;
            // With the three wave values at zero the cards keep one height, which leaves the
            // horizontal distances exact for the tests.
            if (!wavy)
                screen->waveMin = screen->waveMax = screen->waveAmplitude = 0.0f;
            screen->buttons = Game::LevelSelectScreen::ObjectList::New();
            // The button group is the sprite's parent, the "Buttons" object, and not the sprite's
            // own object.
            screen->buttons->Add(buttonSprite->get_transform()->get_parent()->get_gameObject());
            Game::GameData::get_Instance()->sceneParameter = parameter;
            holder->SetActive(true);
        });
    Tick();
    return screen;
}

// Input is gathered before the scripts run so that they see it in the same frame, and NextFrame
// comes only after them. One physics step of 0.02 seconds follows every frame whatever frameTime
// is: 64 frames of 1/64 second pass one second of script time but 1.28 seconds of physics.
void LevelSelectSceneTest::Tick()
{
    touches->Frame();
    input->InputUpdate();
    PumpGamepadEvents();
    Guarded([] { GamepadKit::GamepadManager::Update(); });
    AudioFrame(frameTime);
    input->NextFrame();
    GetFixedBehaviourManager()->Update();
    GetPhysicsManager2D()->Simulate(0.02f);
}

void LevelSelectSceneTest::Run(float seconds)
{
    // Whole frames only, so the time is rounded up: 0.05 seconds at 1/64 second a frame take 4
    // frames, 0.0625 seconds. The small tolerance keeps a rounding error in the clock from adding
    // a frame, and zero or negative seconds run none.
    const float end = Now() + seconds;
    while (Now() < end - 1e-4f)
        Tick();
}

// The three finger calls share touch id 1, so they describe one finger. The scripts learn of them
// in the next Tick.
void LevelSelectSceneTest::Down(float x)
{
    touches->Down(1, x, kRow);
}

void LevelSelectSceneTest::Move(float x)
{
    touches->Move(1, x, kRow);
}

void LevelSelectSceneTest::Up(float x)
{
    touches->Up(1, x, kRow);
}

Game::LevelCard* LevelSelectSceneTest::Card(int32_t index) const
{
    return (*screen->cards)[index];
}

// The cast is unchecked: the joint must wrap a spring joint, as the template's two do.
SpringJoint2D& LevelSelectSceneTest::NativeJoint(CorvaEngine::AnchoredJoint2D* joint) const
{
    return *static_cast<SpringJoint2D*>(GetCachedNativePointer(joint));
}

// Reads the screen's current target and not the fixture's own scrollTarget, since the screen puts
// a card's transform or another object there during some sequences.
float LevelSelectSceneTest::ScrollX() const
{
    float x = 0.0f;
    Guarded([&] { x = screen->scrollTarget->get_position().x; });
    return x;
}

int32_t LevelSelectSceneTest::StoreReviews() const
{
    return g_Reviews;
}

// Matches the part anywhere in a message and looks through all messages the log holds, so a
// request made earlier in the same test also counts.
bool LevelSelectSceneTest::Logged(const std::string& part) const
{
    for (const std::string& message : log.Messages())
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}
} // namespace GameScriptsTests
