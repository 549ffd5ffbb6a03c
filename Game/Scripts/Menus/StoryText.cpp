#include "Game/Scripts/Menus/StoryText.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/Tween/Tween.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string_view>

namespace Game
{
using CorvaEngine::Vector3;
using Nakri::StringMembers;
using PixToolkit::PixTextMesh;
using System::String;

constinit Nakri::ClassInfo TextTiming::s_Class{Nakri::DescribeClass<TextTiming>("", "TextTiming")};
constinit Nakri::ClassInfo StoryText::s_Class{Nakri::DescribeClass<StoryText>("", "StoryText")};

namespace
{
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kSpace = u' ';
constexpr float kSkipSeconds = 0.3f;
constexpr float kSkipDelay = 0.5f;

// What a character tween's callback sets: one character of one line.
class CharAlpha : public System::Object
{
    NAKRI_CLASS(CharAlpha, System::Object)

public:
    static void Set(System::Object* target, float value)
    {
        auto* self = static_cast<CharAlpha*>(target);
        self->mesh->SetCharacterAlpha(self->index, value);
    }

    CorvaEngine::Ref<PixTextMesh> mesh;
    int32_t index = 0;
};

constinit Nakri::ClassInfo CharAlpha::s_Class{Nakri::DescribeClass<CharAlpha>("", "StoryTextCharAlpha")};
} // namespace

TextTiming* TextTiming::New(float duration, int32_t ease)
{
    auto* timing = static_cast<TextTiming*>(s_Class.New());
    if (timing == nullptr)
        Nakri::Raise(nullptr);
    timing->duration = duration;
    timing->ease = ease;
    return timing;
}

Nakri::ScriptCoroutine StoryText::Show(CorvaEngine::MonoBehaviour* owner, String* text, bool skip)
{
    if (owner == nullptr)
        Nakri::RaiseNullReferenceException();
    routine = owner->StartCoroutine(ShowRoutine(text, skip));
    co_yield routine.Get();
}

Nakri::ScriptCoroutine StoryText::ShowRoutine(String* text, bool skip)
{
    skippable = skip;
    std::u16string_view units(text != nullptr ? text->GetChars() : u"",
                              text != nullptr ? size_t(text->GetLength()) : 0);
    LineList* added = LineList::New();
    int32_t count = 1;
    for (char16_t unit : units)
        count += unit == kLineFeed ? 1 : 0;
    if (!skipped)
        get_transform()->set_localPosition(Vector3(0.0f, -0.5f * lineSpacing * float(count - 1), 0.0f));
    for (size_t start = 0;;)
    {
        const size_t end = units.find(kLineFeed, start);
        const std::u16string_view line = units.substr(start, end == std::u16string_view::npos ? end : end - start);
        AddLine(String::NewUtf16(line.data(), int32_t(line.size())));
        added->Add((*lines)[lines->Count() - 1]);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    for (int32_t i = 0; i < added->Count(); ++i)
        AnimateLine((*added)[i], false);
    skipped = false;
    showTime += inTiming->duration + nextDelay;
    const float start = CorvaEngine::Time::get_time();
    while (CorvaEngine::Time::get_time() < start + showTime && !skipped && !hideRequested)
        co_yield nullptr;
    phase = kHiding;
    tweens->Clear();
    nextDelay = skipped ? kSkipDelay : 0.0f;
    for (int32_t i = 0; i < lines->Count(); ++i)
        AnimateLine((*lines)[i], true);
    phase = kHidden;
    co_yield CorvaEngine::WaitForSeconds::New(outTiming->duration + nextDelay);
}

void StoryText::Hide()
{
    firstLineTemplate->SetActive(false);
}

void StoryText::Update()
{
    if (!skippable)
        return;
    if (CorvaEngine::Input::GetMouseButtonDown(0) ||
        GamepadKit::GamepadManager::get_ActiveDevice()->get_Action1()->get_WasPressed())
        Skip();
}

void StoryText::Skip()
{
    if (phase != kShowing)
        return;
    for (int32_t i = 0; i < tweens->Count(); ++i)
        (*tweens)[i]->Complete();
    tweens->Clear();
    for (int32_t l = 0; l < lines->Count(); ++l)
    {
        PixTextMesh* mesh = (*lines)[l];
        const int32_t length = String::LengthOf(mesh->get_text());
        for (int32_t i = 0; i < length; ++i)
            AddCharTween(mesh, i, 0, kSkipSeconds, 0.0f, mesh->GetCharacterAlpha(i), 1.0f);
    }
    phase = kHiding;
    skipped = true;
    nextDelay += kSkipDelay;
}

void StoryText::AddLine(String* text)
{
    const float y = float(lines->Count()) * lineSpacing;
    CorvaEngine::GameObject* original = lines->Count() == 0 ? firstLineTemplate.Get() : lineTemplate.Get();
    auto* clone = Nakri::Cast<CorvaEngine::GameObject>(CorvaEngine::Object::Instantiate(original));
    if (clone == nullptr)
        Nakri::RaiseNullReferenceException();
    CorvaEngine::Transform* at = clone->get_transform();
    at->set_parent(get_transform());
    at->set_localPosition(Vector3(0.0f, y, 0.0f));
    PixTextMesh* mesh = clone->GetComponent<PixTextMesh>();
    mesh->set_text(text);
    clone->SetActive(true);
    const int32_t length = String::LengthOf(text);
    for (int32_t i = 0; i < length; ++i)
        mesh->SetCharacterAlpha(i, 0.0f);
    lines->Add(mesh);
}

void StoryText::AnimateLine(PixTextMesh* mesh, bool out)
{
    TextTiming* timing = out ? outTiming.Get() : inTiming.Get();
    if (timing == nullptr)
        Nakri::RaiseNullReferenceException();
    String* text = mesh->get_text();
    const int32_t length = String::LengthOf(text);
    const char16_t* units = length > 0 ? text->GetChars() : nullptr;
    // Word by word: a space ends a word and gets no tween of its own.
    for (int32_t c = 0; c < length; ++c)
    {
        if (units[c] == kSpace)
            continue;
        AddCharTween(mesh, c, timing->ease, timing->duration, nextDelay, out ? 1.0f : 0.0f, out ? 0.0f : 1.0f);
        nextDelay += charDelay;
    }
    if (!out)
        nextDelay += linePause;
}

void StoryText::AddCharTween(PixTextMesh* mesh, int32_t index, int32_t ease, float duration, float delay, float from,
                             float to)
{
    auto* target = static_cast<CharAlpha*>(CharAlpha::StaticClass()->New());
    if (target == nullptr)
        Nakri::Raise(nullptr);
    target->mesh = mesh;
    target->index = index;
    TweenEngine::Tween* tween = FloatTween::Start(FloatTweenHolder::New(), FloatCallback::New(target, &CharAlpha::Set),
                                                  TweenEngine::EaseType(ease), duration, delay, from, to);
    tweens->Add(tween);
}

void StoryText::Register(Nakri::ImageBuilder& image)
{
    image.Class<TextTiming>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("duration", &TextTiming::duration)
        .Field("ease", &TextTiming::ease);
    image.Class<CharAlpha>()
        .TypeAttributes(Nakri::kTypeSealed)
        .Field("mesh", &CharAlpha::mesh)
        .Field("index", &CharAlpha::index);
    image.Class<StoryText>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("firstLineTemplate", &StoryText::firstLineTemplate)
        .Field("lineTemplate", &StoryText::lineTemplate)
        .Field("lineSpacing", &StoryText::lineSpacing)
        .Field("showTime", &StoryText::showTime)
        .Field("tweens", &StoryText::tweens, Nakri::kFieldPrivate)
        .Field("lines", &StoryText::lines, Nakri::kFieldPrivate)
        .Field("skippable", &StoryText::skippable, Nakri::kFieldPrivate)
        .Field("phase", &StoryText::phase, Nakri::kFieldPrivate)
        .Field("skipped", &StoryText::skipped, Nakri::kFieldPrivate)
        .Field("hideRequested", &StoryText::hideRequested)
        .Field("routine", &StoryText::routine, Nakri::kFieldPrivate)
        .Field("charDelay", &StoryText::charDelay)
        .Field("inTiming", &StoryText::inTiming)
        .Field("outTiming", &StoryText::outTiming)
        .Field("linePause", &StoryText::linePause)
        .Field("nextDelay", &StoryText::nextDelay, Nakri::kFieldPrivate)
        .Method<&StoryText::Update>("Update")
        .Method<&StoryText::Skip>("Skip")
        .Method<&StoryText::Hide>("Hide");
}
} // namespace Game
