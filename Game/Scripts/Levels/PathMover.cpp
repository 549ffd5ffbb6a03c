/*
 * Moves an object along a list of points, with a speed for each point, and plays a looping sound
 * placed by where the mover is. Init supplies the path, body and sound; NextPoint opens a segment,
 * FixedUpdate carries progress from 0 to 1 along it, then steps the index and opens the next.
 * SetPath and MoveTo replace the route at any time after Init. Awake has to run before Init, since
 * it would otherwise put the target back to the mover's own transform.
 */
#include "Game/Scripts/Levels/PathMover.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameController.h"
#include "Game/Scripts/Levels/Layers.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelObjects.h"
#include "Game/Scripts/Levels/LevelSwitches.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Managed/CorvaEngine/Physics2D.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo PathPoint::s_Class{Nakri::DescribeClass<PathPoint>("", "PathPoint")};
constinit Nakri::ClassInfo PathMover::s_Class{Nakri::DescribeClass<PathMover>("", "PathMover")};

namespace
{
// Paths, distances and sound are worked out in the plane, so z is dropped.
Vector2 PathFlat(Vector3 v)
{
    return Vector2(v.x, v.y);
}
} // namespace

PathPoint* PathPoint::New(Vector2 position, float delay, System::String* label)
{
    auto* point = static_cast<PathPoint*>(s_Class.New());
    if (point == nullptr)
        Nakri::Raise(nullptr);
    point->position = position;
    point->delay = delay;
    point->label = label;
    return point;
}

void PathMover::Awake()
{
    ownObject = get_gameObject();
    // UpdateSound changes the layer for a moment and restores this value, so a layer given to the
    // object after Awake is lost at the next active update.
    ownLayer = ownObject->get_layer();
    target = get_transform();
    ownObject->set_tag(System::String::New(GameLiterals::PathMoverTag));
    // One slot is enough, as UpdateSound reads a single hit, and reusing the array avoids
    // allocating on each call.
    hits = Nakri::Array<CorvaEngine::RaycastHit2D>::New(1);
}

void PathMover::Init(PointArray* path, LevelManager* manager, CorvaEngine::Transform* moved)
{
    points = path;
    levelManager = manager;
    target = moved;
    // The moved transform may belong to another object; FixedUpdate then has two objects to place.
    movesOther = moved != get_transform();
    body = target->get_gameObject()->AddComponent<CorvaEngine::Rigidbody2D>();
    // Kinematic and without gravity, the body is not pushed about by forces and goes where
    // MovePosition sends it.
    body->set_isKinematic(true);
    body->set_gravityScale(0.0f);
    LevelAudio* audio = levelManager->levelAudio.operator->();
    falloff = audio->falloff;
    listenerTransform = levelManager->game->player->get_transform();
    waypointIndex = 0;
    progress = 0.0f;
    // Needs the path, level manager, target and index set above. It also acts on the first point's
    // label, so a labelled object is switched during Init.
    NextPoint();
    sound = GameAudio::get_Instance()->PlayLoop(audio->moverClip.Get());
    if (sound != nullptr)
    {
        sound->set_Volume(0.0f);
        // Starts the loop at a random place, so movers sharing the clip do not sound in step: a
        // value of 0.25 in an 8 second clip starts at 2 seconds. It begins silent until
        // UpdateSound sets a volume.
        sound->source->set_time(CorvaEngine::Random::get_value() * audio->moverClip->get_length());
    }
}

void PathMover::SetActive(bool on)
{
    active = on;
    // FixedUpdate does not test active itself, so stopping depends on the enabled flag; change
    // both through this method. Progress is kept, and a mover switched on again resumes within its
    // segment.
    set_enabled(on);
    if (!on && sound != nullptr)
        sound->set_Volume(0.0f);
}

void PathMover::SetPath(PathPoint* point)
{
    points = PointArray::New(1);
    if (points == nullptr)
        Nakri::Raise(nullptr);
    (*points)[0] = point;
    // waypointIndex is left as it was, which does no harm because any index modulo a length of 1
    // is 0.
    NextPoint();
}

void PathMover::MoveTo(float x, float y, float, float speed)
{
    // The speed goes into the point's delay, which FixedUpdate reads as a speed. The third
    // argument is ignored.
    SetPath(PathPoint::New(Vector2(x, y), speed, nullptr));
    arrived = false;
}

void PathMover::NextPoint()
{
    // The segment starts from where the target is now, not from the previous point, so a route
    // replaced midway continues without a jump.
    segmentStart = PathFlat(target->get_position());
    if (points == nullptr || points->GetLength() == 0)
        return;
    const int32_t count = points->GetLength();
    // The path wraps round, and adding count keeps the result in range for a negative index too:
    // with 3 points, index 4 gives 1, and -1 gives -1 + 3 = 2.
    currentPoint = (*points)[((waypointIndex % count) + count) % count];
    segmentLength = Vector2::Distance(segmentStart, currentPoint->position);
    // The label acts when the mover sets out for the point, not when it gets there. A yellow zone
    // is started; other objects are toggled, so each further visit flips them back.
    if (currentPoint->label != nullptr)
    {
        CorvaEngine::GameObject* object = levelManager->GetObject(currentPoint->label, false);
        if (YellowZone* zone = object->GetComponent<YellowZone>())
            zone->StartActivation();
        else
            LevelToggle::ToggleObject(object);
    }
    progress = 0.0f;
}

void PathMover::FixedUpdate()
{
    // Stays null until NextPoint has seen a path with points.
    if (currentPoint == nullptr)
        return;
    // A segment of no length is arrived at: its speed over its length would
    // be 0 / 0 for a point of speed 0.
    if (segmentLength > 0.0f)
        progress += CorvaEngine::Time::get_fixedDeltaTime() * (currentPoint->delay / segmentLength);
    else
        progress = 1.0f;
    const Vector2 at = Vector2::Lerp(segmentStart, currentPoint->position, progress);
    body->MovePosition(at);
    // The body is the target's, so the mover's own object has to be placed separately, at z 0.
    if (movesOther)
        get_transform()->set_position(Vector3(at.x, at.y, 0.0f));
    // At speed 2 over a length of 10, a 0.02 second step adds 0.02 * 0.2 = 0.004, so arrival takes
    // about 5 seconds. Any excess over 1 is dropped when NextPoint resets progress. A point of
    // speed 0 at some distance is never reached.
    if (progress >= 1.0f)
    {
        // Set at every point, not just the last; MoveTo clears it for a new order.
        arrived = true;
        ++waypointIndex;
        NextPoint();
    }
}

void PathMover::UpdateSound()
{
    if (sound == nullptr)
        return;
    float volume = 0.0f;
    float pan = 0.0f;
    if (active)
    {
        const int32_t blockLayer = Layers::BlockLayer();
        // The cast below sees only the block layer, so the mover joins that layer while it runs.
        ownObject->set_layer(blockLayer);
        const Vector2 player = PathFlat(listenerTransform->get_position());
        // The mask has one bit per layer, for example layer 8 gives 256, and the & 31 keeps the
        // shift within 32 bits. Another block on the line can be the one hit, and the sound is
        // then placed there.
        if (CorvaEngine::Physics2D::LinecastNonAlloc(player, PathFlat(target->get_position()), hits,
                                                     int32_t(1u << uint32_t(blockLayer & 31))) > 0)
        {
            const Vector2 point = (*hits)[0].get_point();
            volume = falloff->Volume(Vector2::Distance(player, point));
            // Negative when the hit lies left of the player, positive when it lies right.
            pan = falloff->Pan(point.x - player.x);
        }
        ownObject->set_layer(ownLayer);
    }
    // An inactive mover, or a cast without a hit, arrives here with both values still 0 and is
    // silenced.
    sound->set_Pan(pan);
    sound->SetVolume(volume);
}

void PathPoint::Register(Nakri::ImageBuilder& image)
{
    image.Class<PathPoint>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("position", &PathPoint::position)
        .Field("delay", &PathPoint::delay)
        .Field("label", &PathPoint::label);
}

void PathMover::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    // The fields marked not serialized are working state that Awake, Init and NextPoint fill in
    // again at run time.
    image.Class<PathMover>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelManager", &PathMover::levelManager)
        .Field("ownObject", &PathMover::ownObject, kFieldPrivate | kFieldNotSerialized)
        .Field("target", &PathMover::target)
        .Field("listenerTransform", &PathMover::listenerTransform)
        .Field("points", &PathMover::points)
        .Field("body", &PathMover::body, kFieldPrivate | kFieldNotSerialized)
        .Field("segmentStart", &PathMover::segmentStart, kFieldPrivate | kFieldNotSerialized)
        .Field("currentPoint", &PathMover::currentPoint, kFieldPrivate | kFieldNotSerialized)
        .Field("progress", &PathMover::progress, kFieldPrivate | kFieldNotSerialized)
        .Field("segmentLength", &PathMover::segmentLength, kFieldPrivate | kFieldNotSerialized)
        .Field("falloff", &PathMover::falloff)
        .Field("ownLayer", &PathMover::ownLayer, kFieldPrivate | kFieldNotSerialized)
        .Field("movesOther", &PathMover::movesOther)
        .Field("loop", &PathMover::loop)
        .Field("active", &PathMover::active)
        .Field("arrived", &PathMover::arrived)
        .Field("waypointIndex", &PathMover::waypointIndex, kFieldPrivate | kFieldNotSerialized)
        .Method<&PathMover::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&PathMover::Init>("Init")
        .Method<&PathMover::SetActive>("SetActive")
        .Method<&PathMover::get_Active>("get_Active")
        .Method<&PathMover::SetPath>("SetPath")
        .Method<&PathMover::MoveTo>("MoveTo")
        .Method<&PathMover::NextPoint>("NextPoint")
        .Method<&PathMover::FixedUpdate>("FixedUpdate", Nakri::kMethodPrivate)
        .Method<&PathMover::Update>("Update", Nakri::kMethodPrivate)
        .Method<&PathMover::UpdateSound>("UpdateSound");
}
} // namespace Game
