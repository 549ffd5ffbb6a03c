#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

namespace PixToolkit
{
class PixTextMesh;
}

namespace Game
{
// The line of text through which the game tells the player things: an old
// message fades out (1 s), the new one fades in (1 s), stays for its time
// and fades out again (1 s). A negative time keeps it until the next
// message. Showing the text already up does nothing.
class MessageDisplay : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(MessageDisplay, CorvaEngine::MonoBehaviour)

public:
    static constexpr float kFadeSeconds = 1.0f;

    void Start();
    // immediate: the text is up (or, empty, gone) at once, without fades. A
    // null text is refused with an error.
    void Show(System::String* text, bool immediate, float displayTime);

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<PixToolkit::PixTextMesh> textMesh;
    CorvaEngine::Ref<CorvaEngine::Renderer> textRenderer;

private:
    // Out, in, hold, out; holdOnly skips to the hold of a text already up.
    Nakri::ScriptCoroutine ShowRoutine(System::String* text, float displayTime, bool holdOnly);
    void SetAlpha(float alpha);
    void FadeTo(float alpha);
    void SetRendererEnabled(bool enabled);

    // The text last asked for; empty once a routine has cleared it.
    System::String* m_Requested = nullptr;
};
} // namespace Game
