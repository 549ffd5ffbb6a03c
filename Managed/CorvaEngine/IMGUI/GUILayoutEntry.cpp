/*
 * Computes sizes and positions for a tree of GUI entries, where a group is itself an entry that
 * holds others. Each direction takes two steps: a measuring pass works from the children up to get
 * minimum, maximum and stretch, then a placing pass hands the available extent down and writes
 * each rect. Widths must be measured and placed before heights are measured, because word-wrapped
 * text derives its height from the width already in its rect. Measuring leaves the children's
 * totals in the group, and placing reads them back. Styles supply margins, padding and default
 * stretch, and options applied afterwards override them.
 */
#include "Managed/CorvaEngine/IMGUI/GUILayoutEntry.h"

#include "Managed/CorvaEngine/IMGUI/Event.h"
#include "Managed/CorvaEngine/IMGUI/GUILayout.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace CorvaEngine
{
constinit Nakri::ClassInfo GUILayoutOption::s_Class{
    Nakri::DescribeClass<GUILayoutOption>("CorvaEngine", "GUILayoutOption")};
constinit Nakri::ClassInfo GUILayoutEntry::s_Class{
    Nakri::DescribeClass<GUILayoutEntry>("CorvaEngine", "GUILayoutEntry")};
constinit Nakri::ClassInfo GUILayoutGroup::s_Class{
    Nakri::DescribeClass<GUILayoutGroup>("CorvaEngine", "GUILayoutGroup")};
constinit Nakri::ClassInfo GUIWordWrapEntry::s_Class{
    Nakri::DescribeClass<GUIWordWrapEntry>("CorvaEngine", "GUIWordWrapEntry")};

// Shared nesting depth, in spaces, for the text dump; GUILayoutGroup::ToString raises it around
// its children and Describe reads it.
int32_t GUILayoutEntry::s_Indent = 0;

namespace
{
// A null from the class's New raises here, which is why the callers use the result unchecked.
template <class T> T* NewOf(const Nakri::ClassInfo& klass)
{
    auto* object = static_cast<T*>(klass.New());
    if (object == nullptr)
        Nakri::Raise(nullptr);
    return object;
}

// The option's value as the kind wants it; any other box is a wrong cast.
template <class T> T OptionValue(const GUILayoutOption* option)
{
    return Nakri::Unbox<T>(option->value);
}

// The low bound is tested first, so a child offered less room than its minimum keeps the minimum
// and sticks out instead of shrinking.
float Clamp(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// t is held to 0..1, so the result stays between the two ends; room beyond the maximum is given
// out separately in Place.
float Lerp(float from, float to, float t)
{
    return from + (to - from) * Clamp(t, 0.0f, 1.0f);
}

// Halves to the even neighbour.
float Round(float value)
{
    return std::nearbyint(value);
}

// A margin's two sides along one direction: left and right, or top and bottom.
struct Sides
{
    int32_t before;
    int32_t after;
};

Sides SidesOf(RectOffset* offset, bool horizontal)
{
    if (horizontal)
        return {offset->get_left(), offset->get_right()};
    return {offset->get_top(), offset->get_bottom()};
}

// The three selectors return references, so Measure can write a group's own fields through them
// and one body serves both directions.
float& MinOf(GUILayoutEntry* entry, bool horizontal)
{
    return horizontal ? entry->minWidth : entry->minHeight;
}

float& MaxOf(GUILayoutEntry* entry, bool horizontal)
{
    return horizontal ? entry->maxWidth : entry->maxHeight;
}

int32_t& StretchOf(GUILayoutEntry* entry, bool horizontal)
{
    return horizontal ? entry->stretchWidth : entry->stretchHeight;
}

void Calc(GUILayoutEntry* entry, bool horizontal)
{
    if (horizontal)
        entry->CalcWidth();
    else
        entry->CalcHeight();
}

void Set(GUILayoutEntry* entry, bool horizontal, float position, float extent)
{
    if (horizontal)
        entry->SetHorizontal(position, extent);
    else
        entry->SetVertical(position, extent);
}

// Spacers are recognised by the identity of their style object, not by its contents. The null test
// matters because SpaceStyleIfMade returns null until the style exists, and an entry without a
// style would otherwise match it. Using that accessor also avoids the reset that get_spaceStyle
// performs.
bool IsSpacer(const GUILayoutEntry* entry)
{
    return entry->m_Style != nullptr && entry->m_Style == GUILayoutUtility::SpaceStyleIfMade();
}

// %g drops trailing zeros, so 100 prints as 100 and 12.5 as 12.5.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}
} // namespace

// The value is a boxed object whose type must suit the kind: float for the width and height kinds,
// int32 for stretch and spacing. It is not checked here but when the option is applied.
GUILayoutOption* GUILayoutOption::New(Type type, System::Object* value)
{
    GUILayoutOption* option = NewOf<GUILayoutOption>(s_Class);
    option->type = type;
    option->value = value;
    return option;
}

GUILayoutEntry* GUILayoutEntry::New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    GUILayoutEntry* entry = NewOf<GUILayoutEntry>(s_Class);
    entry->Construct(minWidth, maxWidth, minHeight, maxHeight, style);
    return entry;
}

GUILayoutEntry* GUILayoutEntry::New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                    GUILayoutOptions* options)
{
    GUILayoutEntry* entry = NewOf<GUILayoutEntry>(s_Class);
    entry->Construct(minWidth, maxWidth, minHeight, maxHeight, style, options);
    return entry;
}

// This form accepts a null style and uses the shared none style in its place, while the form with
// options raises on null.
void GUILayoutEntry::Construct(float minWidthValue, float maxWidthValue, float minHeightValue, float maxHeightValue,
                               GUIStyle* style)
{
    minWidth = minWidthValue;
    maxWidth = maxWidthValue;
    minHeight = minHeightValue;
    maxHeight = maxHeightValue;
    set_style(style != nullptr ? style : GUIStyle::get_none());
}

void GUILayoutEntry::Construct(float minWidthValue, float maxWidthValue, float minHeightValue, float maxHeightValue,
                               GUIStyle* style, GUILayoutOptions* options)
{
    if (style == nullptr)
        Nakri::RaiseNullReferenceException();
    minWidth = minWidthValue;
    maxWidth = maxWidthValue;
    minHeight = minHeightValue;
    maxHeight = maxHeightValue;
    // The style goes first because it overwrites both stretch flags; applied after the options it
    // would undo their stretch settings.
    set_style(style);
    ApplyOptions(options);
}

// Changing the style recomputes both stretch flags, so values set earlier by options are lost.
void GUILayoutEntry::set_style(GUIStyle* value)
{
    m_Style = value;
    ApplyStyleSettings(value);
}

RectOffset* GUILayoutEntry::get_margin()
{
    return m_Style->get_margin();
}

void GUILayoutEntry::SetHorizontal(float x, float width)
{
    rect.x = x;
    rect.width = width;
}

void GUILayoutEntry::SetVertical(float y, float height)
{
    rect.y = y;
    rect.height = height;
}

// A non-zero fixed size in the style switches stretching off for that direction, even if the style
// also asks to stretch. Zero means no fixed size.
void GUILayoutEntry::ApplyStyleSettings(GUIStyle* style)
{
    stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Applies options in array order, keeping minimum and maximum consistent after each one by moving
// the other bound. Starting from 0 and 0, a minimum of 100 followed by a maximum of 60 ends as 60
// to 60, while the reverse order ends as 100 to 100. A null array means no options, but a null
// element raises.
void GUILayoutEntry::ApplyOptions(GUILayoutOptions* options)
{
    if (options == nullptr)
        return;
    for (int32_t i = 0; i < options->GetLength(); ++i)
    {
        const GUILayoutOption* option = (*options)[i];
        if (option == nullptr)
            Nakri::RaiseNullReferenceException();
        switch (option->type)
        {
        case GUILayoutOption::fixedWidth:
        case GUILayoutOption::fixedHeight:
        case GUILayoutOption::minWidth:
        case GUILayoutOption::minHeight:
        case GUILayoutOption::maxWidth:
        case GUILayoutOption::maxHeight:
        {
            const bool width = option->type == GUILayoutOption::fixedWidth ||
                               option->type == GUILayoutOption::minWidth || option->type == GUILayoutOption::maxWidth;
            float& low = width ? minWidth : minHeight;
            float& high = width ? maxWidth : maxHeight;
            int32_t& stretch = width ? stretchWidth : stretchHeight;
            const float value = OptionValue<float>(option);
            if (option->type == GUILayoutOption::fixedWidth || option->type == GUILayoutOption::fixedHeight)
            {
                // A fixed size is a range of zero length, and it must not stretch or Place would
                // enlarge it.
                low = high = value;
                stretch = 0;
            }
            else if (option->type == GUILayoutOption::minWidth || option->type == GUILayoutOption::minHeight)
            {
                // A minimum leaves the stretch flag alone, so the entry can still grow, whereas a
                // maximum clears it below.
                low = value;
                if (high < low)
                    high = low;
            }
            else
            {
                high = value;
                if (low > high)
                    low = high;
                stretch = 0;
            }
            break;
        }
        // Stretch is a weight rather than a plain flag: in Place a child with 2 receives twice the
        // spare room of a child with 1. An option listed after a fixed or maximum size turns
        // stretching back on.
        case GUILayoutOption::stretchWidth:
            stretchWidth = OptionValue<int32_t>(option);
            break;
        case GUILayoutOption::stretchHeight:
            stretchHeight = OptionValue<int32_t>(option);
            break;
        // Kinds that mean nothing to a single entry are skipped; spacing, for one, is picked up by
        // the group's own ApplyOptions.
        default:
            break;
        }
    }
    // A maximum of 0 means none was given, so it must stay 0 for the later measuring to fill in.
    // Any other maximum below the minimum is raised to it.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

// Builds one line with the rect as left, top, right, bottom, and a plus after each range that
// stretches. A rect at 10,20 sized 100 by 30 prints as (10,20,110,50), followed by something like
// W: 50-100+, H: 30-30.
System::String* GUILayoutEntry::Describe()
{
    std::string text(size_t(std::max(s_Indent, 0)), ' ');
    text += (m_Style != nullptr ? System::String::ToUtf8(m_Style->get_name()) : std::string("<null>"));
    text += " " + std::string(GetClass()->GetName()) + " (" + Number(rect.x) + "," + Number(rect.y) + "," +
            Number(rect.x + rect.width) + "," + Number(rect.y + rect.height) + ") - W: " + Number(minWidth) + "-" +
            Number(maxWidth) + (stretchWidth != 0 ? "+" : "") + ", H: " + Number(minHeight) + "-" + Number(maxHeight) +
            (stretchHeight != 0 ? "+" : "");
    return System::String::New(text.c_str());
}

System::String* GUILayoutEntry::ToString()
{
    return Describe();
}

// GUILayoutGroup

GUILayoutGroup* GUILayoutGroup::New()
{
    GUILayoutGroup* group = NewOf<GUILayoutGroup>(s_Class);
    group->Construct();
    return group;
}

void GUILayoutGroup::Construct()
{
    // The list and the margin are created before the base Construct runs, so they exist by the
    // time the style is applied.
    entries = System::Collections::Generic::List<GUILayoutEntry*>::New();
    m_Margin = RectOffset::New();
    GUILayoutEntry::Construct(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
}

void GUILayoutGroup::ApplyOptions(GUILayoutOptions* options)
{
    if (options == nullptr)
        return;
    // The base call also raises on null elements, which is why the loop below reads option->type
    // without a check.
    GUILayoutEntry::ApplyOptions(options);
    for (int32_t i = 0; i < options->GetLength(); ++i)
    {
        const GUILayoutOption* option = (*options)[i];
        switch (option->type)
        {
        // A width option marks the flag that the height pass reads, and the
        // other way round.
        case GUILayoutOption::fixedWidth:
        case GUILayoutOption::minWidth:
        case GUILayoutOption::maxWidth:
            userSpecifiedHeight = true;
            break;
        case GUILayoutOption::fixedHeight:
        case GUILayoutOption::minHeight:
        case GUILayoutOption::maxHeight:
            userSpecifiedWidth = true;
            break;
        case GUILayoutOption::spacing:
            spacing = float(OptionValue<int32_t>(option));
            break;
        default:
            break;
        }
    }
}

// Copies the four margin values into an offset the group owns. Measure may later overwrite
// m_Margin with the children's margins, and sharing the style's object would change that style for
// everything else using it.
void GUILayoutGroup::ApplyStyleSettings(GUIStyle* style)
{
    GUILayoutEntry::ApplyStyleSettings(style);
    RectOffset* margin = style->get_margin();
    if (m_Margin == nullptr)
        m_Margin = RectOffset::New();
    m_Margin->set_left(margin->get_left());
    m_Margin->set_right(margin->get_right());
    m_Margin->set_top(margin->get_top());
    m_Margin->set_bottom(margin->get_bottom());
}

// Hands out entries in the order they were added, one per call, so callers must ask for controls
// in the same order and number as they added them. Asking once too often raises; with three
// entries the fourth call reports control 3, because the cursor counts from 0.
GUILayoutEntry* GUILayoutGroup::GetNext()
{
    if (cursor < entries->Count())
        return (*entries)[cursor++];
    Event* event = Event::get_current();
    // -1 appears in the message when there is no current event.
    const int32_t rawType = event != nullptr ? int32_t(event->get_rawType()) : -1;
    const std::string message = "Getting control " + std::to_string(cursor) + "'s position in a group with only " +
                                std::to_string(entries->Count()) + " controls when doing " + std::to_string(rawType);
    Nakri::RaiseArgumentException(message.c_str());
}

void GUILayoutGroup::Add(GUILayoutEntry* entry)
{
    entries->Add(entry);
}

void GUILayoutGroup::CalcWidth()
{
    Measure(true);
}

void GUILayoutGroup::CalcHeight()
{
    Measure(false);
}

void GUILayoutGroup::SetHorizontal(float x, float width)
{
    Place(true, x, width);
}

void GUILayoutGroup::SetVertical(float y, float height)
{
    Place(false, y, height);
}

// Works out the group's minimum, maximum and stretch in one direction, measuring every child
// first. It also stores the children's own totals, which Place needs later to share out the
// extent. A maximum of 0 on entry means not set; since the result is written into the same field,
// measuring again would treat it as a given maximum and clear the stretch.
void GUILayoutGroup::Measure(bool horizontal)
{
    float& ownMin = MinOf(this, horizontal);
    float& ownMax = MaxOf(this, horizontal);
    int32_t& ownStretch = StretchOf(this, horizontal);
    float& childMin = horizontal ? childMinWidth : childMinHeight;
    float& childMax = horizontal ? childMaxWidth : childMaxHeight;
    int32_t& stretchable = horizontal ? stretchableCountX : stretchableCountY;
    RectOffset* padding = m_Style->get_padding();
    const int32_t count = entries->Count();
    if (count == 0)
    {
        // An empty group is exactly as large as its padding, whatever range it held before.
        ownMin = ownMax = float(horizontal ? padding->get_horizontal() : padding->get_vertical());
        return;
    }
    childMin = childMax = 0.0f;
    stretchable = 0;
    int32_t leadMin = 0;
    int32_t trailMin = 0;
    // A group sums its children along its own direction and takes their
    // largest across it.
    const bool sums = horizontal != isVertical;
    if (!sums)
    {
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = (*entries)[i];
            Calc(child, horizontal);
            if (!IsSpacer(child))
            {
                const Sides margin = SidesOf(child->get_margin(), horizontal);
                if (first)
                {
                    leadMin = margin.before;
                    trailMin = margin.after;
                    first = false;
                }
                else
                {
                    leadMin = std::min(leadMin, margin.before);
                    trailMin = std::min(trailMin, margin.after);
                }
                // Only widths carry the children's margins.
                const float around = horizontal ? float(margin.before + margin.after) : 0.0f;
                // Spacers are left out of this maximum, because their size matters only along the
                // group, yet their stretch still counts below.
                childMin = std::max(childMin, MinOf(child, horizontal) + around);
                childMax = std::max(childMax, MaxOf(child, horizontal) + around);
            }
            stretchable += StretchOf(child, horizontal);
        }
        if (horizontal)
        {
            // Takes back the margin that all children share, as it is added again as padding or
            // becomes the group's margin. Children with minimum 100 and margins 4/4, and minimum
            // 90 and margins 10/10, need 108 and 110; removing the smallest margins, 4 and 4,
            // leaves 102.
            childMin -= float(leadMin + trailMin);
            childMax -= float(leadMin + trailMin);
        }
    }
    else
    {
        int32_t lastMargin = 0;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = (*entries)[i];
            Calc(child, horizontal);
            if (!IsSpacer(child))
            {
                const Sides margin = SidesOf(child->get_margin(), horizontal);
                // Neighbouring margins overlap instead of adding up: 4 after one child and 6
                // before the next make a gap of 6. The first child gets no gap, since its leading
                // margin is handled as the group's lead.
                const int32_t gap = first ? 0 : std::max(lastMargin, margin.before);
                childMin += MinOf(child, horizontal) + spacing + float(gap);
                childMax += MaxOf(child, horizontal) + spacing + float(gap);
                lastMargin = margin.after;
                first = false;
            }
            else
            {
                // A spacer adds its size without any margin and leaves lastMargin alone, so the
                // margin before it still counts against the child after it.
                childMin += MinOf(child, horizontal);
                childMax += MaxOf(child, horizontal);
            }
            stretchable += StretchOf(child, horizontal);
        }
        // Spacing was added once per child but belongs only between them, so one is removed.
        childMin -= spacing;
        childMax -= spacing;
        leadMin = SidesOf((*entries)[0]->get_margin(), horizontal).before;
        trailMin = lastMargin;
    }

    float leadPad = 0.0f;
    float trailPad = 0.0f;
    const bool userSpecified = horizontal ? userSpecifiedWidth : userSpecifiedHeight;
    // With a style or a user-given size, padding and outer margins are merged by taking the
    // larger, so padding 10 and margin 4 give 10. Otherwise the pads stay 0 and the margins pass
    // outward, where the parent can overlap them with those of its neighbours.
    if (m_Style != GUIStyle::get_none() || userSpecified)
    {
        const Sides pad = SidesOf(padding, horizontal);
        leadPad = float(std::max(pad.before, leadMin));
        trailPad = float(std::max(pad.after, trailMin));
    }
    else if (horizontal)
    {
        // The children's outer margins become the group's own.
        m_Margin->set_left(leadMin);
        m_Margin->set_right(trailMin);
    }
    else
    {
        m_Margin->set_top(leadMin);
        m_Margin->set_bottom(trailMin);
    }
    // ownMin may already hold a minimum from the options, so the content can raise it but not
    // lower it.
    ownMin = std::max(ownMin, childMin + leadPad + trailPad);
    // Without a given maximum the group takes its children's maximum and inherits their stretch,
    // plus one if its style stretches. A given maximum stops all stretching.
    if (ownMax == 0.0f)
    {
        const bool styleStretches = horizontal ? m_Style->get_stretchWidth() : m_Style->get_stretchHeight();
        ownStretch += stretchable + (styleStretches ? 1 : 0);
        ownMax = childMax + leadPad + trailPad;
    }
    else
    {
        ownStretch = 0;
    }
    ownMax = std::max(ownMax, ownMin);
    const float fixed = horizontal ? m_Style->get_fixedWidth() : m_Style->get_fixedHeight();
    // The style's fixed size comes last and overrides both content and options.
    if (fixed != 0.0f)
    {
        ownMin = ownMax = fixed;
        ownStretch = 0;
    }
}

// Writes the group's own rect, then divides the extent among the children using the totals Measure
// left behind, so Measure must have run for the same direction.
void GUILayoutGroup::Place(bool horizontal, float position, float extent)
{
    if (horizontal)
        GUILayoutEntry::SetHorizontal(position, extent);
    else
        GUILayoutEntry::SetVertical(position, extent);
    const int32_t count = entries->Count();
    if (!horizontal && count == 0)
        return;
    // Children then count from the group's own corner. The group's rect was written above and
    // keeps its real position.
    if (resetCoords)
        position = 0.0f;
    const Sides pad = SidesOf(m_Style->get_padding(), horizontal);
    const bool isNone = m_Style == GUIStyle::get_none();
    // Across its own direction each child gets the group's extent.
    if (horizontal == isVertical)
    {
        if (!isNone)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = (*entries)[i];
                const Sides margin = SidesOf(child->get_margin(), horizontal);
                // Padding and margin overlap here as well, so the larger one decides the inset on
                // each side.
                const float lead = float(std::max(margin.before, pad.before));
                const float size = extent - float(std::max(margin.after, pad.after)) - lead;
                // A stretching child takes all the room, ignoring its range; any other is held
                // between its minimum and maximum.
                Set(child, horizontal, position + lead,
                    StretchOf(child, horizontal) != 0
                        ? size
                        : Clamp(size, MinOf(child, horizontal), MaxOf(child, horizontal)));
            }
        }
        else
        {
            const Sides own = SidesOf(m_Margin, horizontal);
            // The group took over its children's smallest margins, so its extent is widened by
            // them before each child removes its own. With an extent of 102 and own margins 4/4
            // the base is 110, and a child with margins 10/10 gets 90, starting 6 past the group's
            // position.
            const float base = position - float(own.before);
            const float baseSize = extent + float(own.before + own.after);
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = (*entries)[i];
                const Sides margin = SidesOf(child->get_margin(), horizontal);
                const float size = baseSize - float(margin.before + margin.after);
                Set(child, horizontal, base + float(margin.before),
                    StretchOf(child, horizontal) != 0
                        ? size
                        : Clamp(size, MinOf(child, horizontal), MaxOf(child, horizontal)));
            }
        }
        return;
    }

    if (!isNone)
    {
        int32_t lead = pad.before;
        int32_t trail = pad.after;
        if (count > 0)
        {
            lead = std::max(lead, SidesOf((*entries)[0]->get_margin(), horizontal).before);
            trail = std::max(trail, SidesOf((*entries)[count - 1]->get_margin(), horizontal).after);
        }
        position += float(lead);
        extent -= float(lead + trail);
    }
    extent -= spacing * float(count - 1);
    const float childMin = horizontal ? childMinWidth : childMinHeight;
    const float childMax = horizontal ? childMaxWidth : childMaxHeight;
    const int32_t stretchable = horizontal ? stretchableCountX : stretchableCountY;
    // t says how far between minimum and maximum the children can grow. For totals of 100 and 200
    // and an extent of 150 it is 0.5, so a child ranging from 40 to 80 gets 60. Equal totals would
    // divide by zero and use 0 instead.
    const float t = childMin == childMax ? 0.0f : Clamp((extent - childMin) / (childMax - childMin), 0.0f, 1.0f);
    float extra = 0.0f;
    // Room beyond the maximum goes only to stretching children. An extent of 260 against a maximum
    // of 200 with a stretch total of 2 gives 30 per unit.
    if (extent > childMax && stretchable > 0)
        extra = (extent - childMax) / float(stretchable);
    int32_t lastMargin = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = (*entries)[i];
        const float size =
            Lerp(MinOf(child, horizontal), MaxOf(child, horizontal), t) + extra * float(StretchOf(child, horizontal));
        if (!IsSpacer(child))
        {
            const Sides margin = SidesOf(child->get_margin(), horizontal);
            // The first child adds no margin, because its lead is already in position or has
            // become the group's own margin.
            position += float(std::max(first ? 0 : margin.before, lastMargin));
            lastMargin = margin.after;
            first = false;
        }
        // Only the stored values are rounded; position advances by the exact size, so errors do
        // not pile up. Three children of 33.3 start at 0, 33 and 67, where adding rounded sizes
        // would put the last at 66.
        Set(child, horizontal, Round(position), Round(size));
        position += size + spacing;
    }
}

System::String* GUILayoutGroup::ToString()
{
    std::string text = System::String::ToUtf8(Describe()) + " {\n";
    // Each nested group indents its children four spaces deeper, and the depth is put back before
    // the closing brace so that it lines up with the group's own line.
    s_Indent += 4;
    for (int32_t i = 0; i < entries->Count(); ++i)
        text += System::String::ToUtf8((*entries)[i]->ToString()) + "\n";
    s_Indent -= 4;
    text += std::string(size_t(std::max(s_Indent, 0)), ' ') + "}";
    return System::String::New(text.c_str());
}

// GUIWordWrapEntry

GUIWordWrapEntry* GUIWordWrapEntry::New(GUIStyle* style, GUIContent* content, GUILayoutOptions* options)
{
    GUIWordWrapEntry* entry = NewOf<GUIWordWrapEntry>(s_Class);
    entry->Construct(style, content, options);
    return entry;
}

void GUIWordWrapEntry::Construct(GUIStyle* style, GUIContent* contentValue, GUILayoutOptions* options)
{
    GUILayoutEntry::Construct(0.0f, 0.0f, 0.0f, 0.0f, style);
    content = GUIContent::New(contentValue);
    ApplyOptions(options);
    // Taken after the options are applied, so a non-zero value means the caller set that bound.
    // They are kept apart because CalcHeight overwrites minHeight and maxHeight.
    forcedMinHeight = minHeight;
    forcedMaxHeight = maxHeight;
}

// Measures the text only for bounds that are still 0. The results go into the same fields, so once
// both are non-zero later calls return early.
void GUIWordWrapEntry::CalcWidth()
{
    if (minWidth != 0.0f && maxWidth != 0.0f)
        return;
    float measuredMin = 0.0f;
    float measuredMax = 0.0f;
    m_Style->CalcMinMaxWidth(content, &measuredMin, &measuredMax);
    if (minWidth == 0.0f)
        minWidth = measuredMin;
    if (maxWidth == 0.0f)
        maxWidth = measuredMax;
}

// Needs rect.width, so SetHorizontal must have run first. Unlike the width, the height is worked
// out anew on each call unless both bounds were given. With only a maximum of 50 given and text 30
// high, the range becomes 30 to 50.
void GUIWordWrapEntry::CalcHeight()
{
    if (forcedMinHeight != 0.0f && forcedMaxHeight != 0.0f)
        return;
    const float height = m_Style->CalcHeight(content, rect.width);
    minHeight = forcedMinHeight != 0.0f ? forcedMinHeight : height;
    maxHeight = forcedMaxHeight != 0.0f ? forcedMaxHeight : height;
}

void GUILayoutOption::Register(Nakri::ImageBuilder& image)
{
    image.Class<GUILayoutOption>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("type", &GUILayoutOption::type, Nakri::kFieldPrivate)
        .Field("value", &GUILayoutOption::value, Nakri::kFieldPrivate);
}

// The style and indent fields are registered under names that differ from their C++ members, so
// renaming a member here need not change the registered name.
void GUILayoutEntry::Register(Nakri::ImageBuilder& image)
{
    image.Class<GUILayoutEntry>()
        .Field("minWidth", &GUILayoutEntry::minWidth)
        .Field("maxWidth", &GUILayoutEntry::maxWidth)
        .Field("minHeight", &GUILayoutEntry::minHeight)
        .Field("maxHeight", &GUILayoutEntry::maxHeight)
        .Field("rect", &GUILayoutEntry::rect)
        .Field("stretchWidth", &GUILayoutEntry::stretchWidth)
        .Field("stretchHeight", &GUILayoutEntry::stretchHeight)
        .Field("style", &GUILayoutEntry::m_Style, Nakri::kFieldPrivate)
        .StaticField("indent", &GUILayoutEntry::s_Indent, Nakri::kFieldPrivate);
}

// The group also registers its Construct, which takes no arguments, as a constructor; the other
// three classes here register fields only.
void GUILayoutGroup::Register(Nakri::ImageBuilder& image)
{
    image.Class<GUILayoutGroup>()
        .Field("entries", &GUILayoutGroup::entries)
        .Field("isVertical", &GUILayoutGroup::isVertical)
        .Field("resetCoords", &GUILayoutGroup::resetCoords)
        .Field("spacing", &GUILayoutGroup::spacing)
        .Field("windowID", &GUILayoutGroup::windowID)
        .Field("cursor", &GUILayoutGroup::cursor, Nakri::kFieldPrivate)
        .Field("stretchableCountX", &GUILayoutGroup::stretchableCountX, Nakri::kFieldPrivate)
        .Field("stretchableCountY", &GUILayoutGroup::stretchableCountY, Nakri::kFieldPrivate)
        .Field("userSpecifiedWidth", &GUILayoutGroup::userSpecifiedWidth, Nakri::kFieldPrivate)
        .Field("userSpecifiedHeight", &GUILayoutGroup::userSpecifiedHeight, Nakri::kFieldPrivate)
        .Field("childMinWidth", &GUILayoutGroup::childMinWidth, Nakri::kFieldPrivate)
        .Field("childMaxWidth", &GUILayoutGroup::childMaxWidth, Nakri::kFieldPrivate)
        .Field("childMinHeight", &GUILayoutGroup::childMinHeight, Nakri::kFieldPrivate)
        .Field("childMaxHeight", &GUILayoutGroup::childMaxHeight, Nakri::kFieldPrivate)
        .Field("m_Margin", &GUILayoutGroup::m_Margin, Nakri::kFieldPrivate)
        .Constructor<&GUILayoutGroup::Construct>();
}

void GUIWordWrapEntry::Register(Nakri::ImageBuilder& image)
{
    image.Class<GUIWordWrapEntry>()
        .Field("content", &GUIWordWrapEntry::content, Nakri::kFieldPrivate)
        .Field("forcedMinHeight", &GUIWordWrapEntry::forcedMinHeight, Nakri::kFieldPrivate)
        .Field("forcedMaxHeight", &GUIWordWrapEntry::forcedMaxHeight, Nakri::kFieldPrivate);
}
} // namespace CorvaEngine
