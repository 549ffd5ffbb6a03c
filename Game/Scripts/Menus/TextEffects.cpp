/*
 * Two independent components that adjust a text mesh at run time. TextFitter records the mesh's
 * bounds, position and scale once in Start, then runs Fit at once and again from the mesh's
 * textFormatted event, each time working from those recorded values. WavyText keeps no state
 * between frames and computes the alpha of the drawn characters afresh from the clock.
 */
#include "Game/Scripts/Menus/TextEffects.h"

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <cmath>

namespace Game
{
using CorvaEngine::Vector3;
using PixToolkit::PixTextMesh;
using PixToolkit::PixTextMeshHandler;

constinit Nakri::ClassInfo TextFitter::s_Class{Nakri::DescribeClass<TextFitter>("", "TextFitter")};
constinit Nakri::ClassInfo WavyText::s_Class{Nakri::DescribeClass<WavyText>("", "WavyText")};

// The start values must be recorded before Fit runs, since Fit changes the scale and position they
// are taken from. Without a text mesh the method stops before adding the handler, so no event
// leads to Fit.
void TextFitter::Start()
{
    textMesh = GetComponent<PixTextMesh>();
    if (!textMesh)
    {
        CorvaEngine::Debug::LogError(System::String::New(GameLiterals::TextFitterNoTextMesh), this);
        return;
    }
    startBounds = textMesh->GetEstimatedMeshBoundsForString(textMesh->get_text());
    startPosition = get_transform()->get_localPosition();
    startScale = textMesh->get_scale();
    // Anchors 0 to 8 run from upper left to lower right, row by row.
    const int32_t anchor = textMesh->get_anchor();
    // The remainder by 3 gives the column and the range gives the row: anchor 5 leaves 2, so it is
    // right, and it lies in neither the top nor the bottom row.
    anchorLeft = anchor % 3 == 0;
    anchorRight = anchor % 3 == 2;
    anchorTop = anchor >= 0 && anchor <= 2;
    anchorBottom = anchor >= 6 && anchor <= 8;
    textMesh->add_textFormatted(
        PixTextMeshHandler::New(this, [](System::Object* target) { Nakri::Cast<TextFitter>(target)->Fit(); }));
    Fit();
}

void TextFitter::Fit()
{
    System::String* text = textMesh->get_text();
    if (skipWhenMarked && Nakri::StringMembers::Contains(text, System::String::New(GameLiterals::TextFitterSkipMarker)))
        return;
    // The text mesh's bounds grow downwards (a negative height): sizes are
    // taken as lengths.
    const CorvaEngine::Bounds b = textMesh->GetEstimatedMeshBoundsForString(text);
    const float width = std::fabs(b.get_size().x);
    const float height = std::fabs(b.get_size().y);
    const Vector3 scale = textMesh->get_scale();
    // An empty text fits at any scale: it keeps its start scale.
    const float k = maxWidth / width;
    // The width was measured at the current scale, so the factor multiplies that scale and not the
    // start one. With maxWidth 100 and a start scale of 1, a text 200 wide gets 0.5; a later text
    // measuring 50 at 0.5 gives 2 * 0.5 = 1 and is back at its start scale.
    const Vector3 fitted(width > 0.0f ? std::min(startScale.x, k * scale.x) : startScale.x,
                         width > 0.0f ? std::min(startScale.y, k * scale.y) : startScale.y, 1.0f);
    // Setting the scale lays the text out again: only when it changes.
    if (fitted != scale)
        textMesh->set_scale(fitted);
    CorvaEngine::Transform* transform = get_transform();
    Vector3 position = transform->get_localPosition();
    // The height the text takes at its new scale: measured at the old one,
    // it would leave the edge a change behind.
    const float fittedHeight = scale.y != 0.0f ? height * fitted.y / scale.y : height;
    // Positive when the text is now lower than at the start. From 40 down to 20 the change is 20,
    // so y ends 10 below startPosition.y for a top anchor and 10 above it for a bottom one.
    // Working from startPosition keeps repeated calls from adding up.
    const float heightChange = std::fabs(startBounds.get_size().y) - fittedHeight;
    if (anchorTop)
        position.y = startPosition.y - 0.5f * heightChange;
    else if (anchorBottom)
        position.y = startPosition.y + 0.5f * heightChange;
    else
        return;
    transform->set_localPosition(position);
}

// Changes only the limit: the scale follows at the next Fit.
void TextFitter::UseMeshWidth()
{
    maxWidth = textMesh->mesh->get_bounds().get_size().x;
}

void TextFitter::UseMeshHeight()
{
    maxWidth = textMesh->mesh->get_bounds().get_size().y;
}

// The speed is in radians per second, the spread in radians between neighbouring characters. With
// the defaults the alpha swings between 0 and 1: at time 0 character 0 has 0.5 and character 1 has
// 0.5 + 0.5 * sin(5), about 0.02.
void WavyText::Update()
{
    const float time = CorvaEngine::Time::get_time();
    const int32_t count = textMesh->NumDrawnCharacters();
    for (int32_t i = 0; i < count; ++i)
        textMesh->SetCharacterAlpha(i, baseline + amplitude * std::sin(time * speed + float(i) * spread));
}

void TextFitter::Register(Nakri::ImageBuilder& image)
{
    image.Class<TextFitter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("textMesh", &TextFitter::textMesh)
        .Field("startBounds", &TextFitter::startBounds)
        .Field("startPosition", &TextFitter::startPosition)
        .Field("startScale", &TextFitter::startScale)
        .Field("anchorLeft", &TextFitter::anchorLeft)
        .Field("anchorRight", &TextFitter::anchorRight)
        .Field("anchorTop", &TextFitter::anchorTop)
        .Field("anchorBottom", &TextFitter::anchorBottom)
        .Field("maxWidth", &TextFitter::maxWidth)
        .Field("boxHeight", &TextFitter::boxHeight)
        .Field("skipWhenMarked", &TextFitter::skipWhenMarked)
        .Method<&TextFitter::Start>("Start", Nakri::kMethodPrivate)
        .Method<&TextFitter::Fit>("Fit")
        .Method<&TextFitter::UseMeshWidth>("UseMeshWidth")
        .Method<&TextFitter::UseMeshHeight>("UseMeshHeight");
}

void WavyText::Register(Nakri::ImageBuilder& image)
{
    image.Class<WavyText>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("textMesh", &WavyText::textMesh)
        .Field("speed", &WavyText::speed)
        .Field("spread", &WavyText::spread)
        .Field("amplitude", &WavyText::amplitude)
        .Field("baseline", &WavyText::baseline)
        .Method<&WavyText::Update>("Update", Nakri::kMethodPrivate);
}
} // namespace Game
