/*
 * Checks the object model under the Metal classes: reference counts, autorelease pools, messages
 * to nil, class objects and selector queries. The lifetime tests create instances of a small
 * counting class and compare its live count with the value read at the start, so an object leaked
 * or freed too early shows as a wrong difference. Ownership starts with one reference, which a
 * test hands either to a strong reference or to a pool. The remaining tests ask the framework's
 * own descriptor and device classes what they create and which selectors they answer.
 */
#include "Platform/Metal/AutoreleasePool.h"
#include "Platform/Metal/MTLDescriptors.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/NSBundle.h"
#include "Platform/Metal/NSObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Counts its instances, so that a test sees when the last release frees one.
class Probe final : public metal::NSObject
{
    METAL_DECLARE_CLASS()
public:
    Probe() { s_Alive.fetch_add(1); }
    int Answer(int x) { return x + 1; }
    int ConstAnswer() const { return 7; }
    void Touch() { ++touched; }
    Probe* Self() { return this; }

    // What a destructor does while a pool pops: autorelease another object.
    metal::NSObject* autoreleaseOnDestroy = nullptr;
    int touched = 0;
    // Atomic, because one test creates and frees a probe on a second thread.
    static std::atomic<int> s_Alive;

protected:
    // Protected, so a test cannot delete a probe directly and its life ends through release.
    ~Probe() override
    {
        // The probe passes on the one reference it was given, so the pool becomes responsible for
        // releasing it.
        if (autoreleaseOnDestroy != nullptr)
            metal::Autorelease(autoreleaseOnDestroy);
        s_Alive.fetch_sub(1);
    }
};
std::atomic<int> Probe::s_Alive{0};

// The null pointer ends the list. Only "answer:" is named, so that is the selector the tests ask
// about.
const char* const kProbeSelectors[] = {"answer:", nullptr};
} // namespace

// This stands outside the unnamed namespace, whose names are still visible here, and needs the
// selector list defined above it.
METAL_DEFINE_CLASS(Probe, metal::NSObject, true, kProbeSelectors)

namespace
{
// Returns a probe with a count of one that the caller owns. Detach gives up the reference without
// releasing it, so each result must go to Adopt, to Autorelease or to another owner.
Probe* NewProbe()
{
    return metal::New<Probe>(Probe::StaticClass()).Detach();
}

TEST(MetalObjectTest, TheLastReleaseFreesAndStrongReferencesBalance)
{
    // The counter is shared by the tests, so the starting value is read instead of assumed to be
    // zero.
    const int before = Probe::s_Alive.load();
    Probe* probe = NewProbe();
    EXPECT_EQ(1u, probe->retainCount());
    {
        // Adopt takes over the existing reference and Retain adds one, which makes 2, not 3.
        metal::StrongRef<Probe> adopted = metal::StrongRef<Probe>::Adopt(probe);
        metal::StrongRef<Probe> retained = metal::StrongRef<Probe>::Retain(probe);
        EXPECT_EQ(2u, probe->retainCount());
        // The copy raises the count to 3; the move transfers that reference, so the count stays
        // and the source is left empty.
        metal::StrongRef<Probe> copy = retained;
        metal::StrongRef<Probe> moved = std::move(copy);
        EXPECT_EQ(nullptr, copy.get());
        EXPECT_EQ(3u, probe->retainCount());
        // Assigning what the reference holds keeps it alive.
        moved = moved;
        // Resetting to the pointer already held must balance its retain and release, or the count
        // would leave 3.
        moved.reset(moved.get());
        EXPECT_EQ(3u, probe->retainCount());
        // Converting to a reference to the base class shares the same object and count, now 4.
        metal::StrongRef<metal::NSObject> base = moved;
        EXPECT_EQ(4u, probe->retainCount());
        EXPECT_EQ(before + 1, Probe::s_Alive.load());
    }
    EXPECT_EQ(before, Probe::s_Alive.load());
}

TEST(MetalObjectTest, AutoreleasedObjectsLiveUntilTheirPoolPops)
{
    const int before = Probe::s_Alive.load();
    const metal::AutoreleasePool::Token outer = metal::AutoreleasePool::Push();
    Probe* first = metal::Autorelease(NewProbe());
    const metal::AutoreleasePool::Token inner = metal::AutoreleasePool::Push();
    // This goes to the inner pool, the most recent one, while the first probe stays with the
    // outer.
    Probe* second = metal::Autorelease(NewProbe());
    // A destructor that autoreleases while the pool pops: released by the same pop.
    second->autoreleaseOnDestroy = NewProbe();
    // The third probe is in no pool yet: it waits as a plain pointer inside the second.
    EXPECT_EQ(before + 3, Probe::s_Alive.load());
    first->Touch();

    // Of the three probes the second dies, its destructor adds the third to the popping pool, and
    // that goes too. Only the first remains.
    metal::AutoreleasePool::Pop(inner);
    EXPECT_EQ(before + 1, Probe::s_Alive.load()) << "the inner pool released its object and the one it autoreleased";
    EXPECT_EQ(1, first->touched);
    metal::AutoreleasePool::Pop(inner);
    EXPECT_EQ(before + 1, Probe::s_Alive.load()) << "a popped pool's token does nothing";

    // Popping the outer pool pops the pools pushed after it.
    metal::AutoreleasePool::Push();
    metal::Autorelease(NewProbe());
    // The token of the pool pushed just before was not kept, so this pop has to release both that
    // pool's probe and the first one.
    metal::AutoreleasePool::Pop(outer);
    EXPECT_EQ(before, Probe::s_Alive.load());
}

TEST(MetalObjectTest, PoolsBelongToTheirThreadAndTheBasePoolDrainsAtThreadEnd)
{
    const int before = Probe::s_Alive.load();
    metal::AutoreleasePool pool;
    Probe* mine = metal::Autorelease(NewProbe());
    std::atomic<bool> poppedThere{false};
    std::thread other(
        [&]
        {
            {
                metal::AutoreleasePool otherPool;
            }
            // Popping a pool there leaves this thread's object alone.
            poppedThere = true;
            // Without a pool the object waits for the thread's end.
            metal::Autorelease(NewProbe());
        });
    // The join must precede the count, because the other thread's probe is released only as that
    // thread ends.
    other.join();
    EXPECT_TRUE(poppedThere.load());
    EXPECT_EQ(before + 1, Probe::s_Alive.load()) << "the other thread's base pool drained when it ended";
    mine->Touch();
    EXPECT_EQ(1, mine->touched);
}

TEST(MetalObjectTest, MessagesToNilDoNothingAndAnswerZero)
{
    Probe* nothing = nullptr;
    // A live probe would answer 42 here and 7 below, so zero shows that the method was not run.
    EXPECT_EQ(0, metal::Send(nothing, &Probe::Answer, 41));
    EXPECT_EQ(0, metal::Send(static_cast<const Probe*>(nothing), &Probe::ConstAnswer));
    EXPECT_EQ(nullptr, metal::Send(nothing, &Probe::Self));
    metal::Send(nothing, &Probe::Touch);
    EXPECT_EQ(0u, metal::Send(static_cast<const metal::NSObject*>(nothing), &metal::NSObject::retainCount));
    EXPECT_FALSE(metal::Send(static_cast<const Probe*>(nothing), &metal::NSObject::respondsToSelector, "answer:"));

    metal::StrongRef<Probe> probe = metal::StrongRef<Probe>::Adopt(NewProbe());
    // Send takes a strong reference as well as a raw pointer.
    EXPECT_EQ(42, metal::Send(probe, &Probe::Answer, 41));
    EXPECT_EQ(7, metal::Send(probe, &Probe::ConstAnswer));
    metal::Send(probe.get(), &Probe::Touch);
    EXPECT_EQ(1, probe->touched);
    EXPECT_TRUE(metal::Send(probe, &metal::NSObject::respondsToSelector, "answer:"));
}

TEST(MetalObjectTest, ClassesMakeTheirInstancesAndNoOthers)
{
    const metal::Class* descriptor = metal::MTLRenderPassDescriptor::StaticClass();
    metal::StrongRef<metal::MTLRenderPassDescriptor> made = metal::New<metal::MTLRenderPassDescriptor>(descriptor);
    ASSERT_NE(nullptr, made.get());
    EXPECT_EQ(descriptor, made->GetClass());
    EXPECT_EQ(1u, made->retainCount());
    // alloc then init gives the same kind of object.
    metal::StrongRef<metal::NSObject> allocated = descriptor->alloc();
    ASSERT_NE(nullptr, allocated.get());
    // The same pointer comes back from init, so the reference from alloc remains the one owner.
    EXPECT_EQ(allocated.get(), allocated->init());
    EXPECT_TRUE(allocated->isKindOfClass(descriptor));

    // A subclass makes its own instances as the base's kind; never the other way round.
    const metal::Class* color = metal::MTLRenderPassColorAttachmentDescriptor::StaticClass();
    // The type asked for is the base and the class passed is derived from it, so the instance
    // fits; the reverse request below yields an empty reference.
    EXPECT_NE(nullptr, metal::New<metal::MTLRenderPassAttachmentDescriptor>(color).get());
    EXPECT_EQ(nullptr, metal::New<metal::MTLRenderPassColorAttachmentDescriptor>(
                           metal::MTLRenderPassAttachmentDescriptor::StaticClass())
                           .get());
    // Unrelated classes and a null class give an empty reference too.
    EXPECT_EQ(nullptr, metal::New<metal::MTLTextureDescriptor>(descriptor).get());
    EXPECT_EQ(nullptr, metal::New<metal::MTLTextureDescriptor>(nullptr).get());
    // Objects only the layer makes have no alloc.
    EXPECT_EQ(nullptr, metal::MTLDevice::StaticClass()->alloc().get());

    // Class objects ignore retain and release.
    const uint32_t count = descriptor->retainCount();
    // One retain against two releases would lower an ordinary object's count by one. The casts are
    // needed because StaticClass gives a pointer to const.
    const_cast<metal::Class*>(descriptor)->retain();
    const_cast<metal::Class*>(descriptor)->release();
    const_cast<metal::Class*>(descriptor)->release();
    EXPECT_EQ(count, descriptor->retainCount());
    EXPECT_STREQ("MTLRenderPassDescriptor", descriptor->name());
}

TEST(MetalObjectTest, TheOptionalMethodsAreAnsweredByClassAndProtocol)
{
    struct Case
    {
        const char* owner;
        const char* selector;
        bool offered;
    };
    // The refused rows include near misses: "newTextureViewWithPixelFormat:" is only the start of
    // an offered selector, and "usage" is offered by one descriptor but not by the other.
    const Case cases[] = {
        {"MTLDevice", "supportsTextureSampleCount:", true},
        {"MTLDevice", "supportsFamily:", false},
        {"MTLTextureDescriptor", "usage", true},
        {"MTLTextureDescriptor", "setUsage:", true},
        {"MTLSamplerDescriptor", "usage", false},
        {"MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:", true},
        {"MTLRenderCommandEncoder", "setVertexBytes:length:atIndex:", false},
        {"MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:", true},
        {"MTLTexture", "newTextureViewWithPixelFormat:", false},
    };
    for (const Case& c : cases)
    {
        bool answer;
        // The device class is asked directly. Other names are looked up in the bundle first, and
        // one with no class there is treated as a protocol.
        if (std::strcmp(c.owner, "MTLDevice") == 0)
            answer = metal::MTLDevice::StaticClass()->instancesRespondToSelector(c.selector);
        else if (const metal::Class* cls = metal::MetalFrameworkBundle()->classNamed(c.owner))
            answer = cls->instancesRespondToSelector(c.selector);
        else
            answer = metal::ProtocolHasInstanceMethod(c.owner, c.selector);
        EXPECT_EQ(c.offered, answer) << c.owner << " " << c.selector;
    }
    // A null owner or selector is answered with false.
    EXPECT_FALSE(metal::ProtocolHasInstanceMethod(nullptr, "x"));
    EXPECT_FALSE(metal::MTLDevice::StaticClass()->instancesRespondToSelector(nullptr));
}
} // namespace
