// The level-select screen's chain of cards: which levels show, the card that
// ends the chain, the joints, card states, clamped parameters and a missing
// level.
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelSelectSceneSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Vector3;
using Game::LevelCard;
using Game::LevelSelectParameter;

// A type that starts no entry sequence.
constexpr int32_t kNoSequence = 9;

class LevelSelectChainTest : public LevelSelectSceneTest
{
};

TEST_F(LevelSelectChainTest, AtProgressThreeOfThirtySixCardsAreBuiltAndTheFifthEndsTheChainWithTheNewLevelLook)
{
    // Progress and levels must be set before Open, which builds the cards from them. The two
    // progress values are for normal and hard mode.
    Progress(3, 0);
    Levels(30);
    Open(LevelSelectParameter::New(kNoSequence, 0, 0), true);
    // With progress 3, cards 0 to 3 are reached, card 4 announces the next level and card 5 is
    // built but hidden. The list therefore holds six cards while cardCount says five.
    ASSERT_EQ(screen->cards->Count(), 6) << "levels 0 to progress + 2";
    EXPECT_EQ(screen->cardCount, 5);
    for (int32_t j = 0; j < 6; ++j)
    {
        SCOPED_TRACE(j);
        const Vector3 at = At(Card(j));
        EXPECT_FLOAT_EQ(at.x, 150.0f * float(j));
        // The height varies from card to card, so the test accepts a band from -11 to -9 with 0.1
        // to spare, while x must be an exact multiple of 150.
        EXPECT_GE(at.y, -11.0f - 0.1f) << "on the wave below the line";
        EXPECT_LE(at.y, -9.0f + 0.1f);
        EXPECT_EQ(Card(j)->index, j);
        EXPECT_EQ(Card(j)->levelNumber, j);
        EXPECT_EQ(Card(j)->screen.Get(), screen);
        EXPECT_EQ(Shown(Card(j)), j != 5) << "the card after the new-level card is hidden";
    }
    // Levels 0 to 3 are reached and open; in hard mode only the first.
    for (int32_t j = 0; j < 4; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_FALSE(Card(j)->lockedNormal);
        EXPECT_EQ(Card(j)->lockedHard, j > 0);
        EXPECT_FALSE(Card(j)->markA) << "marks stay off outside test mode";
        EXPECT_FALSE(Card(j)->markB);
        EXPECT_TRUE(Shown(Card(j)->title.Get()));
        EXPECT_FALSE(Shown(Card(j)->lockedIcon.Get()));
    }
    // Titles are Roman numerals counted from one, so index 2 reads III.
    EXPECT_EQ(Utf8(Card(2)->title->get_text()), "III");
    EXPECT_EQ(Utf8(Card(2)->hardTitle->get_text()), "III");

    // The new-level card: both locked icons at half alpha, nothing else.
    LevelCard* next = Card(4);
    EXPECT_TRUE(Shown(next->lockedIcon.Get()));
    EXPECT_TRUE(Shown(next->hardLockedIcon.Get()));
    EXPECT_FALSE(Shown(next->markIcon.Get()));
    EXPECT_FALSE(Shown(next->hardMarkIcon.Get()));
    EXPECT_FALSE(Shown(next->title.Get()));
    EXPECT_FALSE(Shown(next->hardTitle.Get()));
    EXPECT_FLOAT_EQ(next->lockedIcon->get_Alpha(), 0.5f);
    EXPECT_FLOAT_EQ(next->hardLockedIcon->get_Alpha(), 0.5f);
    EXPECT_FLOAT_EQ(next->cardSprite->get_Alpha(), 0.5f);
    // Its long connector reaches for the hidden card; the chain ends there.
    EXPECT_EQ(next->connector.Get(), next->longConnector.Get());
    EXPECT_TRUE(Shown(next->longConnector.Get()));
    EXPECT_FLOAT_EQ(next->connectorUnit, 256.0f);
    // No connected body means that the anchor is a point in the world. It is placed at the hidden
    // card's position, so the new-level card is held there without being tied to that card's body.
    Guarded([&] { EXPECT_EQ(next->rightJoint->get_connectedBody(), nullptr); });
    const Vector3 hidden = At(Card(5));
    EXPECT_FLOAT_EQ(NativeJoint(next->rightJoint.Get()).GetConnectedAnchor().x, hidden.x);
    EXPECT_FLOAT_EQ(NativeJoint(next->rightJoint.Get()).GetConnectedAnchor().y, hidden.y);

    // Joints: the ends to the world, the rest to the neighbours' bodies.
    Guarded(
        [&]
        {
            EXPECT_EQ(Card(0)->leftJoint->get_connectedBody(), nullptr);
            // The outer anchors lie one spacing beyond the ends: -150 before card 0, and 900 after
            // card 5, which stands at 750.
            EXPECT_FLOAT_EQ(NativeJoint(Card(0)->leftJoint.Get()).GetConnectedAnchor().x, -150.0f);
            // The links are not symmetric. Every card after the first has its left joint on its
            // neighbour, including card 5 on card 4, but the right joints stop at card 3, because
            // card 4 holds to a world point.
            for (int32_t j = 1; j < 6; ++j)
                EXPECT_EQ(Card(j)->leftJoint->get_connectedBody(), Card(j - 1)->body.Get()) << j;
            for (int32_t j = 0; j < 4; ++j)
                EXPECT_EQ(Card(j)->rightJoint->get_connectedBody(), Card(j + 1)->body.Get()) << j;
            EXPECT_EQ(Card(5)->rightJoint->get_connectedBody(), nullptr);
            EXPECT_FLOAT_EQ(NativeJoint(Card(5)->rightJoint.Get()).GetConnectedAnchor().x, 150.0f * 6.0f);
            EXPECT_EQ(Card(3)->next.Get(), Card(4)->get_transform());
            EXPECT_EQ(Card(5)->next.Get(), nullptr);
        });
    EXPECT_FALSE(Shown(Card(5)->connector.Get())) << "the last card draws no connector";

    // The scroll range covers the five shown cards; the slider marks them.
    Guarded([&] { EXPECT_FLOAT_EQ(slider->get_localPosition().x, 150.0f * 5.0f); });
    // The range runs from 0 to 450, the position of card 3, the last one reached; the new-level
    // card at 600 lies beyond it. So -40 becomes 0, 300 stays and 9000 becomes 450.
    const struct
    {
        float in, out;
    } clamps[] = {{-40.0f, 0.0f}, {0.0f, 0.0f}, {300.0f, 300.0f}, {450.0f, 450.0f}, {9000.0f, 450.0f}};
    for (const auto& c : clamps)
        EXPECT_FLOAT_EQ(screen->ClampScroll(c.in), c.out) << c.in;
    // The message is evaluated only when the expectation fails, and then there is at least one
    // error, so front() is never called on an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(LevelSelectChainTest, AllLevelsDoneShowsTheWholeListWithoutANewLevelCard)
{
    // Progress equals the number of levels, so the usual progress + 2 is cut to the list's end:
    // cards 0 to 3, all shown and none of them a new-level card.
    Progress(4, 0);
    Levels(4);
    Open(LevelSelectParameter::New(kNoSequence, 0, 0));
    ASSERT_EQ(screen->cards->Count(), 4);
    EXPECT_EQ(screen->cardCount, 4);
    for (int32_t j = 0; j < 4; ++j)
    {
        EXPECT_FALSE(Card(j)->lockedNormal) << j;
        EXPECT_TRUE(Shown(Card(j))) << j;
    }
    Guarded([&] { EXPECT_EQ(Card(3)->rightJoint->get_connectedBody(), nullptr); });
    // One spacing past card 3, which stands at 450.
    EXPECT_FLOAT_EQ(NativeJoint(Card(3)->rightJoint.Get()).GetConnectedAnchor().x, 600.0f);
}

TEST_F(LevelSelectChainTest, NormalStatesComeFromProgressOrTheReachedTagAndHardStatesAfterTheSecondMark)
{
    // Level 2 carries the second mark; normal progress 3 is past it.
    Progress(3, 1);
    Levels(8);
    // The levels are changed after Levels has made them and before Open reads them into card
    // states.
    Guarded(
        [&]
        {
            Game::Level* marked = Game::LevelList::GetLevel(2);
            marked->markB = true;
            // The mark is set on the level and its index on the list as well, so the two agree.
            Game::LevelList::get_Instance()->secondMarkedIndex = 2;
            // Level 5 lies beyond normal progress 3 and hard progress 1, so only this tag can open
            // it in both modes.
            Game::LevelList::GetLevel(5)->levelTag = Game::Level::kReachedTag;
            // Another tag value must change nothing: level 1 stays open because of progress, not
            // because of the tag.
            Game::LevelList::GetLevel(1)->levelTag = 9;
        });
    Open(LevelSelectParameter::New(kNoSequence, 0, 0));
    ASSERT_EQ(screen->cards->Count(), 6);
    // Hard progress 1 opens levels 0 and 1 and leaves 2 and 3 locked. Normal progress 3 opens
    // levels 0 to 3. Level 5 is open in both modes through its tag.
    const struct
    {
        bool lockedNormal, lockedHard;
    } expected[] = {{false, false}, {false, false}, {false, true}, {false, true}, {true, true}, {false, false}};
    for (int32_t j = 0; j < 6; ++j)
    {
        SCOPED_TRACE(j);
        if (j == 4)
            continue; // the new-level card keeps its own look
        EXPECT_EQ(Card(j)->lockedNormal, expected[j].lockedNormal);
        EXPECT_EQ(Card(j)->lockedHard, expected[j].lockedHard);
        EXPECT_EQ(Shown(Card(j)->hardLockedIcon.Get()), expected[j].lockedHard);
        EXPECT_EQ(Shown(Card(j)->hardTitle.Get()), !expected[j].lockedHard);
    }
}

TEST_F(LevelSelectChainTest, WithoutAParameterTheDefaultsApplyAndTheStatesComeFromTheTestIndices)
{
    // Progress 9 would leave cards 5 to 8 open in normal mode. Seeing them locked below proves
    // that the states come from the test indices and not from progress.
    Progress(9, 0);
    Levels(10);
    CorvaEngine::GameObject* holder = nullptr;
    (void)holder;
    // The screen's defaults, as a scene sets them, before it wakes.
    screen = nullptr;
    Open(nullptr);
    ASSERT_NE(screen->parameter, nullptr);
    EXPECT_TRUE(screen->parameter->testFlag);
    EXPECT_EQ(screen->parameter->type, 0);
    // The screen's test indices are all 5.
    for (int32_t j = 0; j < 9; ++j)
    {
        SCOPED_TRACE(j);
        // The index is an exclusive bound: cards 0 to 4 are open and marked in both modes, while
        // card 5 is the first one locked.
        EXPECT_EQ(Card(j)->lockedNormal, j >= 5);
        EXPECT_EQ(Card(j)->markA, j < 5);
        EXPECT_EQ(Card(j)->lockedHard, j >= 5);
        EXPECT_EQ(Card(j)->markB, j < 5);
        EXPECT_EQ(Shown(Card(j)->markIcon.Get()), j < 5);
        EXPECT_FLOAT_EQ(Card(j)->markIcon->get_Alpha(), j < 5 ? 1.0f : 0.5f);
        EXPECT_EQ(Shown(Card(j)->hardMarkIcon.Get()), j < 5);
    }
}

// Out-of-range indices are pulled to the nearest built card instead of being refused, and each of
// the two is clamped separately.
TEST_F(LevelSelectChainTest, ParameterIndicesAreClampedToTheShownCards)
{
    // Progress 5 builds cards 0 to 7, since 5 + 2 = 7, so 99 and 8 become 7 and negative values
    // become 0. Values already in range, such as 3 and 7, pass unchanged.
    const struct
    {
        int32_t current, next, clampedCurrent, clampedNext;
    } cases[] = {{99, -4, 7, 0}, {-1, 3, 0, 3}, {7, 8, 7, 7}};
    Progress(5, 0);
    Levels(20);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.current << ", " << c.next);
        Open(LevelSelectParameter::New(kNoSequence, c.current, c.next));
        EXPECT_EQ(screen->parameter->current, c.clampedCurrent);
        EXPECT_EQ(screen->parameter->next, c.clampedNext);
        // Each case opens a screen of its own, so the previous one is removed before the next
        // round.
        Guarded([&] { CorvaEngine::Object::DestroyImmediate(screen->get_gameObject()); });
    }
}

TEST_F(LevelSelectChainTest, ANullListEntryIsLoggedWithItsIndexAndTheChainIsBuiltOn)
{
    Progress(6, 0);
    Levels(6);
    // Writes into the list's backing array, so the entry becomes null while the count stays at six
    // and the later levels keep their indices.
    Guarded([&] { Game::LevelList::get_Instance()->levels->GetItems()->GetData()[2] = nullptr; });
    Open(LevelSelectParameter::New(kNoSequence, 0, 0));
    const std::vector<std::string> errors = Errors();
    // Stops the test here unless there is exactly one error, because the next line reads the first
    // element.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string(GameLiterals::MissingLevelError) + "2");
    // The missing level still gets a card, so positions and numbering after the gap do not shift.
    ASSERT_EQ(screen->cards->Count(), 6);
    LevelCard* gap = Card(2);
    EXPECT_EQ(Utf8(gap->title->get_text()), "") << "no title";
    Guarded(
        [&]
        {
            // Its own joints stay unlinked; its neighbours still hang on it.
            EXPECT_EQ(gap->leftJoint->get_connectedBody(), nullptr);
            EXPECT_EQ(gap->rightJoint->get_connectedBody(), nullptr);
            EXPECT_EQ(Card(1)->rightJoint->get_connectedBody(), gap->body.Get());
            EXPECT_EQ(Card(3)->leftJoint->get_connectedBody(), gap->body.Get());
        });
    // Card 3 keeps the numeral of its own index and its state from progress, which shows that
    // building went on normally past the gap.
    EXPECT_EQ(Utf8(Card(3)->title->get_text()), "IV");
    EXPECT_FALSE(Card(3)->lockedNormal);
}
} // namespace
} // namespace GameScriptsTests
