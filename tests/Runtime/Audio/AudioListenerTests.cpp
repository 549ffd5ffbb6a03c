/*
 * Checks how a listener's position, velocity and facing reach the FMOD system, and in which update
 * they are sent. Tests move or scale a transform, run Frame() or FixedUpdate(), and read the
 * values back from FMOD, so a value lost between component and sound system shows up. The last
 * test covers which of several registered listeners the manager hands out.
 */
#include "tests/Runtime/Audio/AudioSourceTestSupport.h"

namespace
{
class AudioListenerTest : public AudioSourceTest
{
protected:
    struct KitListener
    {
        FMOD_VECTOR position{}, velocity{}, forward{}, up{};
    };
    // Asks FMOD rather than the component, for listener index 0. The manager must be started
    // first, because its system pointer is used unchecked.
    KitListener ReadKitListener()
    {
        KitListener kit;
        manager->GetFMODSystem()->get3DListenerAttributes(0, &kit.position, &kit.velocity, &kit.forward, &kit.up);
        return kit;
    }
};

TEST_F(AudioListenerTest, VelocityIsTheMoveOverTheFramesDeltaTime)
{
    GameObject& ears = MakeObject("Ears", Vector3f(1.0f, 2.0f, 3.0f));
    AudioListener& listener = AddListener(ears);
    Frame();
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), listener.GetVelocity()) << "at rest";

    ears.GetTransformPtr()->SetPosition(Vector3f(2.0f, 2.0f, 3.0f));
    // The move is 1 unit along x in 0.02 s, so the velocity is 1 / 0.02 = 50. The earlier Frame()
    // gave the listener a position to measure from.
    Frame(0.02f);
    EXPECT_NEAR(50.0f, listener.GetVelocity().x, 1e-3f);
    EXPECT_EQ(0.0f, listener.GetVelocity().y);
    const KitListener kit = ReadKitListener();
    EXPECT_NEAR(50.0f, kit.velocity.x, 1e-3f);
    EXPECT_EQ(2.0f, kit.position.x);
    EXPECT_EQ(1.0f, kit.forward.z);
    EXPECT_EQ(1.0f, kit.up.y);
}

TEST_F(AudioListenerTest, AZeroScaledTransformFacesNowhere)
{
    GameObject& ears = MakeObject("Ears");
    // A zero scale leaves no direction to normalise. The comparisons with 0 below would also fail
    // on NaN.
    ears.GetTransformPtr()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    AddListener(ears);
    Frame();
    const KitListener kit = ReadKitListener();
    EXPECT_EQ(0.0f, kit.forward.x);
    EXPECT_EQ(0.0f, kit.forward.y);
    EXPECT_EQ(0.0f, kit.forward.z);
    EXPECT_EQ(0.0f, kit.up.x);
    EXPECT_EQ(0.0f, kit.up.y);
    EXPECT_EQ(0.0f, kit.up.z);
}

TEST_F(AudioListenerTest, TheKitHearsOfTheListenerEveryUpdate)
{
    AddListener(MakeObject("Ears"));
    // Trace() empties the record it returns, so the count below covers the two frames alone.
    // Nothing moves in them, yet both must send the attributes.
    Trace();
    soundkit::SetTracing(true);
    Frame();
    Frame();
    const std::vector<std::string> calls = Trace();
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "System::set3DListenerAttributes"));
}

TEST_F(AudioListenerTest, ARigidBodyOnTheObjectOrAboveMovesTheUpdateIntoTheFixedStep)
{
    struct Case
    {
        const char* body; // where the body is: "", "self" or "parent"
        int mode;
    };
    const Case cases[] = {
        {"", AudioListener::kVelocityUpdateFrame},
        {"self", AudioListener::kVelocityUpdateFixed},
        {"parent", AudioListener::kVelocityUpdateFixed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        GameObject& parent = MakeObject("Parent");
        GameObject& ears = MakeObject("Ears");
        ears.GetTransformPtr()->SetParent(parent.GetTransformPtr());
        if (std::string(c.body) == "self")
            AddComponent(ears, &TypeRecords::Rigidbody);
        else if (std::string(c.body) == "parent")
            AddComponent(parent, &TypeRecords::Rigidbody);
        AudioListener& listener = AddListener(ears);
        AudioSource& source = AddSource(ears, MakeClip(0.5f));
        source.Play();
        Frame();
        EXPECT_EQ(c.mode, listener.GetVelocityUpdateMode());
        EXPECT_EQ(c.mode, source.GetUpdateMode());

        ears.GetTransformPtr()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
        // With the frame mode this Frame() brings the 5 to FMOD. With the fixed mode it must leave
        // the old 0 there until FixedUpdate() runs.
        Frame();
        const bool frameUpdates = c.mode == AudioListener::kVelocityUpdateFrame;
        EXPECT_EQ(frameUpdates ? 5.0f : 0.0f, ReadKitListener().position.y);
        manager->FixedUpdate();
        EXPECT_EQ(5.0f, ReadKitListener().position.y);
        // A body answers the source's velocity (none yet from the 3D physics).
        source.UpdateParameterCache();
        if (std::string(c.body) == "self")
        {
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), source.GetParameterCache().velocity);
        }
        // The rounds share one manager. A listener left over from this round would stay ahead of
        // the next one, and the next round would read the wrong object's position.
        DestroyGameObjectsRootsFirst(objects);
        objects.clear();
    }
}

TEST_F(AudioListenerTest, SourcesHearTheFirstRegisteredListener)
{
    AudioListener& first = AddListener(MakeObject("First"));
    AudioListener& second = AddListener(MakeObject("Second"));
    EXPECT_EQ(&first, manager->GetListener());
    first.SetEnabled(false);
    EXPECT_EQ(&second, manager->GetListener());
    first.SetEnabled(true);
    EXPECT_EQ(&second, manager->GetListener()) << "a listener that joins again goes last";
    EXPECT_EQ(2u, manager->GetListeners().size());
}
} // namespace
