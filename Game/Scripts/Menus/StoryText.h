#pragma once

#include "Game/Tween/Tween.h"
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include <cstdint>

namespace PixToolkit
{
class PixTextMesh;
}

namespace Game
{
// How long one character's fade takes, and its ease.
class TextTiming : public System::Object
{
    NAKRI_CLASS(TextTiming, System::Object)

public:
    static TextTiming* New(float duration, int32_t ease);

    float duration = 0.0f;
    int32_t ease = 0;
};

// A short text in the middle of the screen, one line per text line,
// revealed character by character and word after word, kept for a while and
// faded out again; a tap or the pad's action button completes the reveal.
class StoryText : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(StoryText, CorvaEngine::MonoBehaviour)

public:
    using TweenList = System::Collections::Generic::List<TweenEngine::Tween*>;
    using LineList = System::Collections::Generic::List<PixToolkit::PixTextMesh*>;

    enum Phase : int32_t
    {
        kShowing = 0,
        kHiding = 1,
        kHidden = 2,
    };

    // Runs the show routine on the owner and waits for it.
    Nakri::ScriptCoroutine Show(CorvaEngine::MonoBehaviour* owner, System::String* text, bool skippable);
    void Hide();
    void Update();
    // Only while showing: every character up within 0.3 s, then the fade-out.
    void Skip();
    void AddLine(System::String* text);
    void AnimateLine(PixToolkit::PixTextMesh* mesh, bool out);
    void AddCharTween(PixToolkit::PixTextMesh* mesh, int32_t index, int32_t ease, float duration, float delay,
                      float from, float to);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::GameObject> firstLineTemplate;
    CorvaEngine::Ref<CorvaEngine::GameObject> lineTemplate;
    float lineSpacing = 0.0f;
    // Seconds the whole text stays; every show adds its reveal to it.
    float showTime = 3.0f;
    CorvaEngine::Ref<TweenList> tweens = TweenList::New();
    CorvaEngine::Ref<LineList> lines = LineList::New();
    bool skippable = false;
    int32_t phase = kShowing;
    bool skipped = false;
    // Set by the owner to end the wait early.
    bool hideRequested = false;
    CorvaEngine::Ref<CorvaEngine::Coroutine> routine;
    float charDelay = 0.1f;
    CorvaEngine::Ref<TextTiming> inTiming;
    CorvaEngine::Ref<TextTiming> outTiming;
    float linePause = 1.0f;
    // The start delay of the next character tween.
    float nextDelay = 0.0f;

private:
    Nakri::ScriptCoroutine ShowRoutine(System::String* text, bool skippable);
};
} // namespace Game
