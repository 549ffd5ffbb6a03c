/*
 * Checks how chains and flows place tweens on a timeline, drive them, search them and refuse what
 * they can't hold. A tween that joins a collection leaves the manager's list, so the scene's
 * frames then reach it only through that collection, which starts paused and has to be played. The
 * fixture makes children and collections and reads back start times, items and list membership;
 * the derived fixture adds children that record their start and end events. Placement, refusal,
 * nesting and broken item lists come first, then iteration boundaries, reversal and jumps. Events
 * go to one shared record, which each check empties by taking it.
 */
#include "Game/Tween/TweenCollection.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace TweenTests
{
namespace
{
using TweenEngine::LoopType;
using TweenEngine::TweenBase;
using TweenEngine::TweenChain;
using TweenEngine::TweenCollection;
using TweenEngine::TweenCollectionConfig;
using TweenEngine::TweenFlow;
using TweenEngine::TweenState;
using Strings = std::vector<std::string>;
using Floats = std::vector<float>;

// The log mode of a script's error.
constexpr int32_t kScriptErrorMode = 0x4100;

// The helpers are public because the case tables call them through a plain TweenCollections
// reference, and a test's derived class may not reach protected members that way.
class TweenCollections : public TweenSceneTest
{
public:
    // A tween without properties, started through the manager.
    Tween* Child(float duration, TweenConfig* config = nullptr, System::Object* target = nullptr)
    {
        Tween* tween = nullptr;
        Guarded(
            [&]
            {
                // Without a target each child gets a material of its own, so no two children share
                // one by accident. The searches by target count on that.
                tween = TweenManager::To(target != nullptr ? target : StandInMaterial::New(), duration,
                                         config != nullptr ? config : TweenConfig::New());
            });
        return tween;
    }
    // A child whose every update records "<name>@<its elapsed time>".
    Tween* Named(const char* name, float duration)
    {
        TweenConfig* config = nullptr;
        Guarded([&] { config = TweenConfig::New()->OnUpdate(Recording(name)); });
        return Child(duration, config);
    }
    // The collection type has to be named by the caller, since no argument gives it away.
    template <class Collection> Collection* Make(TweenCollectionConfig* config = nullptr)
    {
        Collection* collection = nullptr;
        Guarded([&] { collection = Collection::New(config); });
        return collection;
    }
    // Delays are items too and have an entry here: a tween of 1 second, a delay of 0.5 and another
    // tween give 0, 1 and 1.5.
    static Floats StartTimes(TweenCollection* collection)
    {
        Floats starts;
        for (int32_t i = 0; i < collection->items->Count(); ++i)
            starts.push_back((*collection->items)[i]->startTime);
        return starts;
    }
    // A delay has no tween and appears as nullptr, which keeps the positions in step with
    // StartTimes.
    static std::vector<TweenBase*> Tweens(TweenCollection* collection)
    {
        std::vector<TweenBase*> tweens;
        for (int32_t i = 0; i < collection->items->Count(); ++i)
            tweens.push_back((*collection->items)[i]->tween);
        return tweens;
    }
    // Compares pointers, so it finds this very tween and not an equal one. It looks at the
    // manager's own list only, not inside collections.
    static bool Listed(const TweenBase* tween)
    {
        auto* tweens = TweenManager::get_tweens();
        for (int32_t i = 0; i < tweens->Count(); ++i)
            if ((*tweens)[i] == tween)
                return true;
        return false;
    }
};

TEST_F(TweenCollections, ChainAndFlowPlaceTheirItemsOnTheTimeline)
{
    TweenChain* chain = Make<TweenChain>();
    Tween* first = Child(1.0f);
    Tween* last = Child(2.0f);
    Guarded(
        [&]
        {
            chain->Append(first);
            chain->AppendDelay(0.5f);
            chain->Append(last);
        });
    // The lengths add up, delays included: 1 + 0.5 + 2 = 3.5.
    EXPECT_EQ(chain->duration, 3.5f);
    EXPECT_EQ(chain->totalDuration, 3.5f);
    EXPECT_EQ(StartTimes(chain), (Floats{0.0f, 1.0f, 1.5f}));
    EXPECT_EQ(Tweens(chain), (std::vector<TweenBase*>{first, nullptr, last}));

    // Every item already there moves later by the new one's length.
    Tween* opening = Child(0.25f);
    Guarded([&] { chain->Prepend(opening); });
    EXPECT_EQ(StartTimes(chain), (Floats{0.0f, 0.25f, 1.25f, 1.75f}));
    EXPECT_EQ((*chain->items)[0]->tween, opening);
    Guarded([&] { chain->PrependDelay(0.75f); });
    EXPECT_EQ(StartTimes(chain), (Floats{0.0f, 0.75f, 1.0f, 2.0f, 2.5f}));
    // Both prepended items lengthen the chain: 3.5 + 0.25 + 0.75 = 4.5.
    EXPECT_EQ(chain->duration, 4.5f);

    // A flow keeps start-time order and lasts until its latest end.
    TweenFlow* flow = Make<TweenFlow>(TweenCollectionConfig::New()->SetIterations(3));
    Tween* late = Child(1.0f);
    Tween* early = Child(0.5f);
    Tween* middle = Child(3.0f);
    // Added out of time order, so the expected order can come only from the start times and not
    // from the order of the calls.
    Guarded(
        [&]
        {
            flow->Insert(2.0f, late);
            flow->Insert(0.0f, early);
            flow->Insert(1.0f, middle);
        });
    EXPECT_EQ(StartTimes(flow), (Floats{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(Tweens(flow), (std::vector<TweenBase*>{early, middle, late}));
    // The latest end decides, not the last item: the middle tween runs from 1 to 4, while the late
    // one starts at 2 and ends at 3. Three iterations then give 12.
    EXPECT_EQ(flow->duration, 4.0f);
    EXPECT_EQ(flow->totalDuration, 12.0f);
    TweenFlow* endless = Make<TweenFlow>(TweenCollectionConfig::New()->SetIterations(-1));
    Guarded([&] { endless->Insert(1.0f, Child(1.0f)); });
    // The empty second before the item counts as well: start 1 + length 1 = 2. The duration stays
    // finite and only the total is infinite.
    EXPECT_EQ(endless->duration, 2.0f);
    EXPECT_EQ(endless->totalDuration, std::numeric_limits<float>::infinity());
}

TEST_F(TweenCollections, RefusedItemsLeaveTheCollectionAsItWas)
{
    // Silences the manager's own log level, so that the messages expected below have to come
    // through in spite of it.
    TweenManager::logLevel = TweenEngine::TweenLogLevel::None;
    enum Add
    {
        Append,
        Prepend,
        Insert
    };
    const struct
    {
        const char* name;
        // Not every refusal leaves a message: the destroyed tween is turned away silently.
        bool logged;
        // Makes the tween to add; the collection is given for nesting cases.
        Tween* (*make)(TweenCollections&);
    } kinds[] = {
        {"endless", true,
         [](TweenCollections& f) { return f.Child(1.0f, TweenConfig::New()->SetIterations(-1, LoopType::PingPong)); }},
        {"reversed", true,
         [](TweenCollections& f)
         {
             Tween* tween = f.Child(1.0f);
             tween->Reverse();
             return tween;
         }},
        {"without target", false,
         [](TweenCollections& f)
         {
             Tween* tween = f.Child(1.0f);
             tween->Destroy();
             return tween;
         }},
    };
    for (const auto& kind : kinds)
        for (const Add add : {Append, Prepend, Insert})
        {
            SCOPED_TRACE(testing::Message() << kind.name << " by " << int(add));
            TweenChain* chain = Make<TweenChain>();
            TweenFlow* flow = Make<TweenFlow>();
            Guarded(
                [&]
                {
                    chain->Append(Child(1.0f));
                    // Starting at 0.5 leaves room in front, so a refused insert at 0 that got in
                    // after all would show as a new first item and change the start times.
                    flow->Insert(0.5f, Child(1.0f));
                });
            Tween* tween = kind.make(*this);
            // Remembered and not assumed, because the kinds may differ in this. The rule is only
            // that a refused tween stays where it was, whereas an accepted one leaves the list.
            const bool listed = Listed(tween);
            // Created after the set-up, so that only the messages of the add itself are counted.
            LogEntries log;
            Guarded(
                [&]
                {
                    if (add == Append)
                        chain->Append(tween);
                    else if (add == Prepend)
                        chain->Prepend(tween);
                    else
                        flow->Insert(0.0f, tween);
                });
            // The cast is needed because the two pointer types have no common type that the
            // conditional operator could pick by itself.
            TweenCollection* target = add == Insert ? static_cast<TweenCollection*>(flow) : chain;
            EXPECT_EQ(target->items->Count(), 1);
            EXPECT_EQ(StartTimes(target), (Floats{add == Insert ? 0.5f : 0.0f}));
            EXPECT_EQ(target->duration, add == Insert ? 1.5f : 1.0f);
            EXPECT_EQ(Listed(tween), listed);
            ASSERT_EQ(log.Messages().size(), kind.logged ? 1u : 0u);
            if (kind.logged)
            {
                // Searching backwards from position 0 can match only at the very start, so this is
                // a prefix test.
                EXPECT_EQ(log.Messages()[0].rfind("TweenCollection: ", 0), 0u) << log.Messages()[0];
                // Logged as an error, whatever the manager's log level.
                EXPECT_EQ(log.entries[0].mode, kScriptErrorMode);
            }
        }

    // Collections inside themselves, pauses without end and start times
    // that cannot be ordered.
    TweenChain* outer = Make<TweenChain>();
    TweenFlow* inner = Make<TweenFlow>();
    Guarded([&] { outer->Append(inner); });
    LogEntries log;
    // Six refusals, each with its own message: a chain in itself, a chain in a flow it already
    // holds, an infinite, a NaN and a negative delay, and a NaN start time. The second is a loop
    // over two levels, which a check of direct items alone would miss.
    Guarded(
        [&]
        {
            outer->Append(outer);
            inner->Insert(0.0f, outer);
            outer->AppendDelay(std::numeric_limits<float>::infinity());
            outer->AppendDelay(std::nanf(""));
            outer->PrependDelay(-1.0f);
            inner->Insert(std::nanf(""), Child(1.0f));
        });
    EXPECT_EQ(log.Messages().size(), 6u);
    for (const auto& entry : log.entries)
        EXPECT_EQ(entry.mode, kScriptErrorMode) << entry.message;
    EXPECT_EQ(outer->items->Count(), 1);
    EXPECT_EQ(inner->items->Count(), 0);
    // Still the length of the empty flow it holds; an accepted infinite or NaN delay would have
    // spoilt the sum.
    EXPECT_EQ(outer->duration, 0.0f);
}

TEST_F(TweenCollections, CollectionsWaitPausedAndAloneAdvanceTheirChildren)
{
    Tween* first = Named("A", 1.0f);
    Tween* second = Named("B", 1.0f);
    TweenChain* chain = Make<TweenChain>(TweenCollectionConfig::New()->OnComplete(Recording("Chain.Complete")));
    EXPECT_EQ(chain->state, TweenState::Paused);
    EXPECT_FALSE(chain->autoRemoveOnComplete);
    EXPECT_TRUE(Listed(chain));
    Guarded(
        [&]
        {
            chain->Append(first);
            chain->Append(second);
        });
    // Joining takes a tween off the manager's list. If it stayed there, the manager and the chain
    // would both advance it.
    EXPECT_FALSE(Listed(first));
    EXPECT_FALSE(Listed(second));
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 1);

    // Paused: nothing moves, though the children were set playing.
    EXPECT_EQ(first->state, TweenState::Running);
    Frames(2);
    EXPECT_EQ(first->totalElapsed, 0.0f);
    EXPECT_TRUE(TakeEvents().empty());

    Guarded([&] { chain->Play(); });
    // One row for each frame of 0.5. In the second the chain reaches 1, where the first child ends
    // and the second starts, so both report: A@1 and B@0. The chain completes at 2, after its last
    // child's update, and the last row shows that a complete chain does nothing more.
    const struct
    {
        float first;
        float second;
        Strings events;
    } frames[] = {
        {0.5f, 0.0f, {"A@0.5"}},
        {1.0f, 0.0f, {"A@1", "B@0"}},
        {1.0f, 0.5f, {"B@0.5"}},
        {1.0f, 1.0f, {"B@1", "Chain.Complete@2"}},
        {1.0f, 1.0f, {}},
    };
    for (const auto& frame : frames)
    {
        Frame(0.5);
        SCOPED_TRACE(testing::Message() << "chain at " << chain->totalElapsed);
        EXPECT_EQ(first->totalElapsed, frame.first);
        EXPECT_EQ(second->totalElapsed, frame.second);
        EXPECT_EQ(TakeEvents(), frame.events);
    }
    // Complete, and kept: collections are not removed on completion.
    EXPECT_EQ(chain->state, TweenState::Complete);
    EXPECT_TRUE(Listed(chain));
    EXPECT_NE(first->state, TweenState::Destroyed);
}

TEST_F(TweenCollections, NestedCollectionsPlayPauseAndGiveUpTheirTweensByTarget)
{
    auto* ship = StandInMaterial::New();
    Tween* a = Child(1.0f, nullptr, ship);
    Tween* b = Child(1.0f);
    Tween* c = Child(1.0f, nullptr, ship);
    Tween* d = Child(0.5f, nullptr, ship);
    // Made before the outer chain and never added to a collection, so it stands first in the
    // manager's list. The order of the search results below depends on that.
    Tween* loose = Child(10.0f, nullptr, ship);
    TweenChain* outer = Make<TweenChain>();
    TweenFlow* inner = Make<TweenFlow>();
    TweenChain* innermost = Make<TweenChain>();
    Guarded(
        [&]
        {
            // Filled from the inside out, so that each collection has its full length when it
            // joins the next one.
            innermost->Append(d);
            inner->Insert(0.0f, b);
            inner->Insert(0.5f, c);
            inner->Insert(0.25f, innermost);
            outer->Append(a);
            outer->Append(inner);
        });
    // The item at 0.5 lasts 1 second and ends at 1.5, later than the others. The outer chain puts
    // this flow after a tween of 1 second, which gives 2.5.
    EXPECT_EQ(inner->duration, 1.5f);
    EXPECT_EQ(outer->duration, 2.5f);
    // Only the outer collection and the loose tween stay listed.
    EXPECT_EQ(TweenManager::get_tweens()->Count(), 2);
    EXPECT_TRUE(Listed(outer));
    EXPECT_TRUE(Listed(loose));

    const std::vector<TweenBase*> all = {outer, inner, innermost, a, b, c, d};
    // Both calls have to reach all three levels, including children whose turn on the timeline
    // hasn't come yet.
    Guarded([&] { outer->Pause(); });
    for (TweenBase* tween : all)
        EXPECT_EQ(tween->state, TweenState::Paused);
    Guarded([&] { outer->Play(); });
    for (TweenBase* tween : all)
        EXPECT_EQ(tween->state, TweenState::Running);

    // Each level moves its children to its own position.
    const struct
    {
        float a, b, c, d;
    } frames[] = {
        {0.5f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.5f, 0.0f, 0.25f},
        {1.0f, 1.0f, 0.5f, 0.5f},
    };
    // In the third frame the outer chain is at 1.5, so the flow is at 0.5 and the innermost chain,
    // which starts at 0.25 in it, is at 0.25. So b shows 0.5, d shows 0.25, and c, starting at
    // 0.5, is still at 0.
    for (const auto& frame : frames)
    {
        Frame(0.5);
        SCOPED_TRACE(testing::Message() << "outer at " << outer->totalElapsed);
        EXPECT_EQ(a->totalElapsed, frame.a);
        EXPECT_EQ(b->totalElapsed, frame.b);
        EXPECT_EQ(c->totalElapsed, frame.c);
        EXPECT_EQ(d->totalElapsed, frame.d);
    }

    System::Collections::Generic::List<Tween*>* found = nullptr;
    Guarded([&] { found = TweenManager::TweensWithTarget(ship, true); });
    // The loose tween was listed before the outer collection.
    std::vector<Tween*> foundTweens;
    for (int32_t i = 0; i < found->Count(); ++i)
        foundTweens.push_back((*found)[i]);
    // Nested tweens follow the order of the timeline: d comes before c because its chain starts at
    // 0.25 and c at 0.5, although c was inserted first.
    EXPECT_EQ(foundTweens, (std::vector<Tween*>{loose, a, d, c}));
    // Without the nested search only tweens listed by the manager itself are looked at, which
    // leaves the loose one.
    Guarded([&] { found = TweenManager::TweensWithTarget(ship, false); });
    EXPECT_EQ(found->Count(), 1);
    Guarded([&] { found = inner->TweensWithTarget(ship); });
    ASSERT_EQ(found->Count(), 2);
    EXPECT_EQ((*found)[0], d);

    // Reaches into the collections at every level and destroys the four tweens that share the
    // target. The one with another target is left alone.
    Guarded([&] { TweenManager::KillAllTweensWithTarget(ship); });
    for (Tween* tween : {loose, a, c, d})
        EXPECT_EQ(tween->state, TweenState::Destroyed);
    EXPECT_EQ(b->state, TweenState::Complete);
    // Destroyed children stay in their collections; the frames go on.
    EXPECT_EQ(inner->items->Count(), 3);
    // The chain stood at 2 of 2.5, so two frames of 0.5 are enough to complete it, with destroyed
    // children still among its items.
    Frames(2, 0.5);
    EXPECT_EQ(b->totalElapsed, 1.0f);
    EXPECT_EQ(outer->state, TweenState::Complete);

    // Replaying, reversing or pausing the collection leaves killed tweens
    // destroyed, so that nothing waiting on them waits for ever.
    Guarded([&] { outer->Restart(); });
    EXPECT_EQ(b->totalElapsed, 0.0f);
    Frames(2, 0.5);
    Guarded(
        [&]
        {
            outer->Reverse();
            outer->Pause();
            outer->Play();
        });
    // Six frames of 0.5 make 3 seconds, more than the whole chain, so the reversed run surely gets
    // back to 0 and completes there.
    Frames(6, 0.5);
    for (Tween* tween : {a, c, d})
        EXPECT_EQ(tween->state, TweenState::Destroyed);
    EXPECT_EQ(b->state, TweenState::Complete);
    EXPECT_EQ(outer->state, TweenState::Complete);
    EXPECT_EQ(outer->totalElapsed, 0.0f);
}
TEST_F(TweenCollections, PropertiesAreSearchedAcrossTheItemsInOrder)
{
    Tween* a = nullptr;
    Tween* b = nullptr;
    TweenChain* chain = Make<TweenChain>();
    Guarded(
        [&]
        {
            a = TweenManager::To(NewTransform("A"), 1.0f, TweenConfig::New()->Position(Vector3(1.0f, 0.0f, 0.0f)));
            // The order of these calls is the order of the properties, so the scale comes before
            // the position in the searches below.
            b = TweenManager::To(NewTransform("B"), 1.0f,
                                 TweenConfig::New()->Scale(2.0f)->Position(Vector3(0.0f, 1.0f, 0.0f)));
            chain->Append(a);
            chain->AppendDelay(1.0f);
            chain->Append(b);
        });
    TweenEngine::TweenProperty* position = (*a->properties)[0];
    TweenEngine::TweenProperty* scale = (*b->properties)[0];
    Guarded(
        [&]
        {
            auto* all = chain->AllTweenProperties();
            // The delay between the two tweens has no properties and adds nothing: one from the
            // first tween and two from the second.
            ASSERT_EQ(all->Count(), 3);
            EXPECT_EQ((*all)[0], position);
            EXPECT_EQ((*all)[1], scale);
            EXPECT_EQ((*all)[2], (*b->properties)[1]);
            EXPECT_TRUE(chain->ContainsTweenProperty(scale));
            // Removal takes the first item's equal property, one per call.
            EXPECT_TRUE(chain->RemoveTweenProperty(position));
            EXPECT_EQ(a->properties->Count(), 0);
            EXPECT_EQ(b->properties->Count(), 2);
            // The same argument now removes the other tween's position property, though it is a
            // different object with a different target value: properties are matched by equality
            // and not by identity. The third call finds none left, while the scale stays.
            EXPECT_TRUE(chain->RemoveTweenProperty(position));
            EXPECT_EQ(b->properties->Count(), 1);
            EXPECT_FALSE(chain->RemoveTweenProperty(position));
            EXPECT_FALSE(chain->ContainsTweenProperty(position));
        });
}

TEST_F(TweenCollections, AnItemListThatScriptsMadeNullRaisesWhereItIsRead)
{
    // The list is a public field: a null one, or a null item in it, raises
    // NullReferenceException where it is read. Each call runs on a chain and
    // a flow that hold one tween of 1 second, prepared first, then broken.
    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    // Holds what a case needs. The table's lambdas capture nothing, so that they convert to plain
    // function pointers, and must get everything through this argument.
    struct Fixture
    {
        TweenCollections* test;
        TweenChain* chain;
        TweenFlow* flow;
        System::Object* target;
    };
    const struct
    {
        const char* name;
        // Runs while the item lists are still intact and must not raise. It may be null, when a
        // case needs no special position or direction.
        void (*prepare)(Fixture& f);
        void (*call)(Fixture& f);
        // Whether a null item after the tween's raises too.
        bool readsItems;
    } cases[] = {
        {"Play", nullptr, [](Fixture& f) { f.chain->Play(); }, true},
        {"Pause", nullptr, [](Fixture& f) { f.flow->Pause(); }, true},
        {"Reverse", nullptr, [](Fixture& f) { f.chain->Reverse(); }, true},
        {"GoTo forwards", nullptr, [](Fixture& f) { f.chain->GoTo(0.5f); }, true},
        {"GoTo backwards", [](Fixture& f) { f.flow->Reverse(); }, [](Fixture& f) { f.flow->GoTo(0.5f); }, true},
        // At its start a frame restarts the children.
        {"Update at the start", nullptr, [](Fixture& f) { f.chain->Update(0.0f); }, true},
        {"Update forwards", [](Fixture& f) { f.chain->Update(0.25f); }, [](Fixture& f) { f.chain->Update(0.25f); },
         true},
        {"Update backwards",
         [](Fixture& f)
         {
             f.flow->GoTo(0.75f);
             f.flow->Reverse();
         },
         [](Fixture& f) { f.flow->Update(0.25f); }, true},
        {"TweensWithTarget", nullptr, [](Fixture& f) { f.chain->TweensWithTarget(f.target); }, true},
        {"ContainsTweenProperty", nullptr, [](Fixture& f) { f.flow->ContainsTweenProperty(TickRecorder::New()); },
         true},
        {"RemoveTweenProperty", nullptr, [](Fixture& f) { f.chain->RemoveTweenProperty(TickRecorder::New()); }, true},
        {"AllTweenProperties", nullptr, [](Fixture& f) { f.flow->AllTweenProperties(); }, true},
        // Appending reads no item.
        {"Append", nullptr, [](Fixture& f) { f.chain->Append(f.test->Child(1.0f)); }, false},
        {"AppendDelay", nullptr, [](Fixture& f) { f.chain->AppendDelay(1.0f); }, false},
        {"Prepend", nullptr, [](Fixture& f) { f.chain->Prepend(f.test->Child(1.0f)); }, true},
        {"PrependDelay", nullptr, [](Fixture& f) { f.chain->PrependDelay(1.0f); }, true},
        {"Insert", nullptr, [](Fixture& f) { f.flow->Insert(0.5f, f.test->Child(1.0f)); }, true},
        // The outer collection looks for itself in the joining one.
        {"joining a collection", nullptr, [](Fixture& f) { TweenChain::New()->Append(f.flow); }, true},
        {"the manager's TweensWithTarget", nullptr, [](Fixture& f) { TweenManager::TweensWithTarget(f.target, true); },
         true},
        {"KillAllTweensWithTarget", nullptr, [](Fixture& f) { TweenManager::KillAllTweensWithTarget(f.target); }, true},
    };
    for (const bool nullItem : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (nullItem ? ", a null item" : ", a null list"));
            // New collections for every case, because the ones before end up with broken lists.
            Fixture f{this, Make<TweenChain>(), Make<TweenFlow>(), StandInMaterial::New()};
            Guarded(
                [&]
                {
                    // Both tweens get the same target, so the searches have something to find in
                    // either collection before they meet the null.
                    f.chain->Append(Child(1.0f, nullptr, f.target));
                    f.flow->Insert(0.0f, Child(1.0f, nullptr, f.target));
                    if (c.prepare != nullptr)
                        c.prepare(f);
                });
            for (TweenCollection* collection :
                 {static_cast<TweenCollection*>(f.chain), static_cast<TweenCollection*>(f.flow)})
            {
                // Added to the list directly, past the collection's own methods. It comes after
                // the valid tween, so a call raises only if it reads on that far.
                if (nullItem)
                    collection->items->Add(nullptr);
                else
                    collection->items = nullptr;
            }
            // The condition groups as (not a null item, or reads items): a null list must raise in
            // every case, a null item only where the row says that items are read.
            EXPECT_EQ(RaisedClass([&] { c.call(f); }), !nullItem || c.readsItems ? nullReference : nullptr);
            // The broken collections would otherwise stay listed, and the next case's searches
            // through the manager would run into them.
            Guarded([] { TweenManager::get_tweens()->Clear(); });
        }

    // In the manager's walk the raise ends the walk, which goes backwards:
    // the tween after the collection in the list moves, the one before it
    // waits, until the collection's clock (moved before its items are read)
    // completes it and the walk passes it by.
    const struct
    {
        const char* name;
        // Frames before the change.
        int framesBefore;
        // Applied between two frames, as a script would do it. The chain still has its clock and
        // its duration, which is why it goes on to complete.
        void (*change)(TweenChain* chain);
        // Frames that raise, from the change on.
        int raising;
    } walks[] = {
        {"null from the first frame", 0, [](TweenChain* chain) { chain->items = nullptr; }, 4},
        {"null while running", 2, [](TweenChain* chain) { chain->items = nullptr; }, 2},
        {"a null item after the tween", 1, [](TweenChain* chain) { chain->items->Add(nullptr); }, 3},
        {"a null item in place of the tween", 2, [](TweenChain* chain) { chain->items->Set(0, nullptr); }, 2},
    };
    // The chain lasts 1 second, so it completes on the fourth frame whatever its items do. The
    // frames before the change and the raising ones therefore add up to 4 in every row: 0 + 4, 2 +
    // 2, 1 + 3 and 2 + 2.
    for (const auto& w : walks)
    {
        SCOPED_TRACE(w.name);
        // The order of creation matters: this tween is listed before the chain and the last one
        // after it, so the backward walk visits the last one, then the chain, then this one.
        Tween* first = RecordedTween(4.0f, TweenConfig::New());
        TweenChain* chain = Make<TweenChain>();
        Tween* child = Child(1.0f);
        Tween* last = RecordedTween(4.0f, TweenConfig::New());
        Guarded(
            [&]
            {
                chain->Append(child);
                chain->Play();
            });
        LogEntries log;
        float firstElapsed = 0.0f;
        // Two frames more than those that raise, to show that the first tween moves again once the
        // chain is complete.
        for (int frame = 1; frame <= w.framesBefore + w.raising + 2; ++frame)
        {
            SCOPED_TRACE(frame);
            if (frame == w.framesBefore + 1)
                w.change(chain);
            Frame();
            const bool raises = frame > w.framesBefore && frame <= w.framesBefore + w.raising;
            ASSERT_TRUE(LoggedNullReferences(log, raises ? 1 : 0));
            // The first tween loses each frame that raises and never makes it up. In the first row
            // it is at 0.5 after six frames, while the last tween is at 1.5.
            if (!raises)
                firstElapsed += 0.25f;
            EXPECT_EQ(first->totalElapsed, firstElapsed);
            EXPECT_EQ(last->totalElapsed, 0.25f * float(frame));
            EXPECT_EQ(chain->totalElapsed, std::min(0.25f * float(frame), 1.0f));
        }
        // Completed while raising: left listed, as every collection is.
        EXPECT_EQ(chain->state, TweenState::Complete);
        EXPECT_TRUE(Listed(chain));
        // The two loose tweens and the chain; the child left the list when it joined.
        EXPECT_EQ(TweenManager::get_tweens()->Count(), 3);
        Guarded([] { TweenManager::get_tweens()->Clear(); });
        TakeEvents();
        TakeTicks();
    }
}

// Its children record no updates, so a frame without child events doesn't mean that the children
// stood still.
class TweenCollectionClock : public TweenCollections
{
protected:
    // A child recording its begin, iteration start and completion.
    Tween* Observed(const char* name, float duration)
    {
        const std::string prefix(name);
        TweenConfig* config = nullptr;
        Guarded(
            [&]
            {
                config = TweenConfig::New()
                             ->OnBegin(Recording((prefix + ".Begin").c_str()))
                             ->OnIterationStart(Recording((prefix + ".Start").c_str()))
                             ->OnComplete(Recording((prefix + ".Complete").c_str()));
            });
        return Child(duration, config);
    }
};

// At a restart boundary the children go back to their starts without firing anything, and their
// begin and start events come with the next frame, when they really move again.
TEST_F(TweenCollectionClock, RestartBoundarySendsChildrenToTheirStartSilently)
{
    Tween* a = Observed("A", 0.5f);
    Tween* b = Observed("B", 0.5f);
    TweenChain* chain = Make<TweenChain>(TweenCollectionConfig::New()
                                             ->SetIterations(2, LoopType::Restart)
                                             ->OnIterationStart(Recording("Chain.Start"))
                                             ->OnIterationEnd(Recording("Chain.End")));
    Guarded(
        [&]
        {
            chain->Append(a);
            chain->Append(b);
            chain->Play();
        });
    // Frame 5 takes the chain to 1.25 but shows the start of its second iteration. Frame 6 is at
    // 1.5, 0.5 into that iteration, so the first child begins, runs its whole length and completes
    // in one step, and the second begins.
    const struct
    {
        float a, b;
        Strings events;
    } frames[] = {
        {0.25f, 0.0f, {"Chain.Start@0", "A.Begin@0", "A.Start@0"}},
        {0.5f, 0.0f, {"A.Complete@0.5", "B.Begin@0", "B.Start@0"}},
        {0.5f, 0.25f, {}},
        {0.5f, 0.5f, {"B.Complete@0.5", "Chain.End@1"}},
        // The boundary frame shows the exact start: both children back at
        // theirs, no child event. The next frame catches up.
        {0.0f, 0.0f, {"Chain.Start@1"}},
        {0.5f, 0.0f, {"A.Begin@0", "A.Start@0", "A.Complete@0.5", "B.Begin@0", "B.Start@0"}},
    };
    for (const auto& frame : frames)
    {
        Frame(0.25);
        SCOPED_TRACE(testing::Message() << "chain at " << chain->totalElapsed);
        EXPECT_EQ(a->totalElapsed, frame.a);
        EXPECT_EQ(b->totalElapsed, frame.b);
        EXPECT_EQ(TakeEvents(), frame.events);
        // The silence at the boundary must not last: a child left with its events off would miss
        // its begin event in the next frame.
        EXPECT_TRUE(a->allowEvents && b->allowEvents);
    }
}

TEST_F(TweenCollectionClock, PingPongTurnsTheChildrenAtTheBoundary)
{
    Tween* a = Child(0.5f);
    Tween* b = Child(0.5f);
    TweenChain* chain = Make<TweenChain>(TweenCollectionConfig::New()->SetIterations(2, LoopType::PingPong));
    Guarded(
        [&]
        {
            chain->Append(a);
            chain->Append(b);
            chain->Play();
        });
    // The frame after the boundary shows its exact start; the children then
    // run back, the last one first.
    const struct
    {
        float a, b;
        bool reversed;
    } frames[] = {
        {0.25f, 0.0f, false}, {0.5f, 0.0f, false}, {0.5f, 0.25f, false}, {0.5f, 0.5f, false},
        {0.5f, 0.5f, true},   {0.5f, 0.0f, true},  {0.25f, 0.0f, true},  {0.0f, 0.0f, true},
    };
    // After the boundary the chain's clock goes on to 1.5 while its position in the iteration
    // falls to 0.5. The second child therefore goes from 0.5 back to 0 in frame 6, and the first
    // follows in frames 7 and 8.
    for (const auto& frame : frames)
    {
        Frame(0.25);
        SCOPED_TRACE(testing::Message() << "chain at " << chain->totalElapsed);
        EXPECT_EQ(a->totalElapsed, frame.a);
        EXPECT_EQ(b->totalElapsed, frame.b);
        EXPECT_EQ(a->isReversed, frame.reversed);
        EXPECT_EQ(b->isReversed, frame.reversed);
    }
    EXPECT_EQ(chain->state, TweenState::Complete);
    // Only the children are turned round. The chain's own clock runs forwards from 0 to 2 all the
    // time.
    EXPECT_FALSE(chain->isReversed);
}

TEST_F(TweenCollectionClock, ReversedWhilePausedPlaysTheEarlierItemsBackwards)
{
    Tween* a = Child(1.0f);
    Tween* b = Child(1.0f);
    Tween* c = Child(1.0f);
    TweenChain* chain = Make<TweenChain>();
    Guarded(
        [&]
        {
            chain->Append(a);
            chain->Append(b);
            chain->Append(c);
            chain->Play();
        });
    // Three frames of 0.5 put the chain at 1.5: the first child is over, the second halfway
    // through and the third not started.
    Frames(3, 0.5);
    Guarded(
        [&]
        {
            chain->Pause();
            chain->Reverse();
        });
    for (Tween* tween : {a, b, c})
        EXPECT_TRUE(tween->isReversed);
    // The items behind the position wait to play backwards; the one ahead
    // is paused until the collection plays.
    EXPECT_EQ(a->state, TweenState::Running);
    EXPECT_EQ(b->state, TweenState::Running);
    EXPECT_EQ(c->state, TweenState::Paused);
    // The children behind the position are marked as running, but they move only with the chain,
    // so nothing changes while it is paused.
    Frames(2, 0.5);
    EXPECT_EQ(chain->totalElapsed, 1.5f);
    EXPECT_EQ(b->totalElapsed, 0.5f);

    Guarded([&] { chain->Play(); });
    const struct
    {
        float chain, a, b, c;
    } frames[] = {
        {1.25f, 1.0f, 0.25f, 0.0f},
        {1.0f, 1.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    // The first row is checked after this frame, which takes the chain from 1.5 to 1.25. Each pass
    // of the loop then checks a row and steps on to the next.
    Frame(0.25);
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(testing::Message() << "chain at " << chain->totalElapsed);
        EXPECT_EQ(chain->totalElapsed, frame.chain);
        EXPECT_EQ(a->totalElapsed, frame.a);
        EXPECT_EQ(b->totalElapsed, frame.b);
        EXPECT_EQ(c->totalElapsed, frame.c);
        // A second quarter step after the first row lands exactly on 1, the border between the
        // first two children; half steps do for the rest. The last pass runs one frame past the
        // end, where the chain stays complete.
        Frame(frame.chain == 1.25f ? 0.25 : 0.5);
    }
    EXPECT_EQ(chain->state, TweenState::Complete);
}

TEST_F(TweenCollectionClock, GoToPlacesEveryChildInItsDirectionsOrder)
{
    Tween* a = Named("A", 1.0f);
    Tween* b = Named("B", 1.0f);
    Tween* c = Named("C", 1.0f);
    TweenChain* chain = Make<TweenChain>();
    Guarded(
        [&]
        {
            chain->Append(a);
            chain->Append(b);
            chain->Append(c);
        });
    // A child whose position does not change reports nothing.
    const struct
    {
        // Turns the chain round for good: no later row turns it back, so the last four jumps are
        // all made backwards.
        bool reverseFirst;
        float time;
        Strings visits;
        // Whether a, b and c are running after the jump. It is the one child at the new position;
        // at 3 that is the third, though its own clock is at its end.
        bool playing[3];
    } jumps[] = {
        {false, 3.0f, {"A@1", "B@1", "C@1"}, {false, false, true}},
        {false, 0.5f, {"C@0", "B@0", "A@0.5"}, {true, false, false}},
        {false, 1.5f, {"A@1", "B@0.5"}, {false, true, false}},
        {false, 3.0f, {"B@1", "C@1"}, {false, false, true}},
        {false, 1.5f, {"C@0", "B@0.5"}, {false, true, false}},
        // Backwards: items already over first, first to last, then the
        // rest from the last one back.
        {true, 2.5f, {"B@1", "C@0.5"}, {false, false, true}},
        {false, 0.25f, {"C@0", "B@0", "A@0.25"}, {true, false, false}},
        {false, 1.5f, {"A@1", "B@0.5"}, {false, true, false}},
        {false, 3.0f, {"B@1", "C@1"}, {false, false, true}},
    };
    // Each jump starts where the last one ended, so the rows can't be reordered. The third expects
    // nothing from C because the second had already put it at 0.
    for (const auto& jump : jumps)
    {
        SCOPED_TRACE(testing::Message() << "to " << jump.time << (chain->isReversed ? " backwards" : ""));
        Guarded(
            [&]
            {
                if (jump.reverseFirst)
                    chain->Reverse();
                // Taken after the reversal and before the jump, so that only the updates made by
                // GoTo are compared.
                TakeEvents();
                chain->GoTo(jump.time);
            });
        EXPECT_EQ(chain->totalElapsed, jump.time);
        EXPECT_EQ(TakeEvents(), jump.visits);
        const Tween* children[] = {a, b, c};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(children[i]->state == TweenState::Running, jump.playing[i]) << "child " << i;
            EXPECT_EQ(children[i]->isReversed, chain->isReversed) << "child " << i;
        }
    }
    // Jumps move the collection's clock, never set it playing.
    EXPECT_NE(chain->state, TweenState::Running);
}
} // namespace
} // namespace TweenTests
