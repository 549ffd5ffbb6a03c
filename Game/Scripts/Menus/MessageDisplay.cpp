/*
 * Puts one message at a time on a text mesh, with or without fades, and clears it once its time is
 * up. Show settles what is wanted and records it in m_Requested; the waiting is left to a
 * ShowRoutine coroutine, which reads that field again to learn whether its text is still the one
 * asked for. Several routines can therefore be alive at once, sharing the text mesh and its
 * renderer.
 */
#include "Game/Scripts/Menus/MessageDisplay.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using Nakri::StringMembers;
using System::String;

constinit Nakri::ClassInfo MessageDisplay::s_Class{Nakri::DescribeClass<MessageDisplay>("", "MessageDisplay")};

namespace
{
String* Empty()
{
    return String::New("");
}

// Compares by content and takes null as empty, so asking for an empty text before anything was
// shown changes nothing.
bool SameText(const String* a, const String* b)
{
    return StringMembers::Equals(a != nullptr ? a : Empty(), b != nullptr ? b : Empty());
}
} // namespace

void MessageDisplay::Start()
{
    textRenderer = textMesh->GetComponent<CorvaEngine::Renderer>();
}

void MessageDisplay::SetRendererEnabled(bool enabled)
{
    // A message may come before Start (a level built in the scene's first frame).
    if (!textRenderer)
        textRenderer = textMesh->GetComponent<CorvaEngine::Renderer>();
    textRenderer->set_enabled(enabled);
}

void MessageDisplay::SetAlpha(float alpha)
{
    // A fade still running would go on overwriting the alpha set here, so it is stopped first.
    TweenEngine::TweenManager::KillAllTweensWithTarget(textMesh.Get());
    textMesh->set_alpha(alpha);
}

void MessageDisplay::FadeTo(float alpha)
{
    TweenEngine::TweenManager::KillAllTweensWithTarget(textMesh.Get());
    GameUtil::TweenAlpha(textMesh.Get(), TweenEngine::EaseType::Linear, alpha, kFadeSeconds);
}

void MessageDisplay::Show(String* text, bool immediate, float displayTime)
{
    if (text == nullptr)
    {
        CorvaEngine::Debug::LogError(String::New(GameLiterals::NullMessageError), this);
        return;
    }
    text = StringMembers::Replace(text, String::New(GameLiterals::MessageLineBreakEscape),
                                  String::New(GameLiterals::MessageLineBreak));
    // Compared after the line breaks are put in, because m_Requested holds the replaced text.
    if (SameText(text, m_Requested))
        return;
    m_Requested = text;
    if (!immediate)
    {
        StartCoroutine(ShowRoutine(text, displayTime, false));
        return;
    }
    SetAlpha(1.0f);
    textMesh->set_text(text);
    SetRendererEnabled(text->GetLength() > 0);
    // With a negative time no routine is started: the text simply stays until another Show
    // replaces it.
    if (text->GetLength() > 0 && displayTime >= 0.0f)
        StartCoroutine(ShowRoutine(text, displayTime, true));
}

// Show(text, false, 3) takes 1 s out, 1 s in, 3 s of hold and 1 s out, so the renderer goes off
// after about 6 s.
Nakri::ScriptCoroutine MessageDisplay::ShowRoutine(String* text, float displayTime, bool holdOnly)
{
    if (!holdOnly)
    {
        FadeTo(0.0f);
        co_yield CorvaEngine::WaitForSeconds::New(kFadeSeconds);
        textMesh->set_text(text);
        if (text->GetLength() == 0)
        {
            SetRendererEnabled(false);
            co_return;
        }
        // The alpha is zero before the renderer comes back on, so the new text does not flash up
        // ahead of its fade.
        SetAlpha(0.0f);
        SetRendererEnabled(true);
        FadeTo(1.0f);
        co_yield CorvaEngine::WaitForSeconds::New(kFadeSeconds);
    }
    if (displayTime < 0.0f)
    {
        // Up until another message takes over; that one fades this one out.
        while (SameText(m_Requested, text))
            co_yield nullptr;
        co_return;
    }
    co_yield CorvaEngine::WaitForSeconds::New(displayTime);
    FadeTo(0.0f);
    co_yield CorvaEngine::WaitForSeconds::New(kFadeSeconds);
    // Even when a later message is up: its own routine began after this one.
    textMesh->set_text(Empty());
    SetRendererEnabled(false);
    // Forgetting the text lets the same one be shown again; a newer request is left alone.
    if (SameText(m_Requested, text))
        m_Requested = Empty();
}

void MessageDisplay::Register(Nakri::ImageBuilder& image)
{
    image.Class<MessageDisplay>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("textMesh", &MessageDisplay::textMesh)
        .Method<&MessageDisplay::Start>("Start")
        .Method<&MessageDisplay::Show>("Show");
}
} // namespace Game
