#pragma once

#include "Classes/Corva/KeyboardDelegate.h"
#include "Platform/UIKit/TextField.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads outside bytes as typed or pasted text. Bytes that are not UTF-8 are
// refused and change nothing; UTF-8 encodes back to the same bytes, its
// composed character sequences cover it in order without gaps, and a text
// field takes it unless it holds an emoji, with the caret after it.
inline void ExerciseTextInput(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::u16string units = u"untouched";
    if (!uikit::DecodeUTF8(text, units))
    {
        check(units == u"untouched");
        uikit::TextField field(uikit::Rect{});
        check(!field.InsertText(text));
        check(field.TextUnits().empty());
        return;
    }
    check(uikit::EncodeUTF8(units) == text);
    size_t next = 0;
    for (const uikit::TextRange& sequence : uikit::ComposedCharacterSequences(units))
    {
        check(sequence.location == next && sequence.length > 0);
        next += sequence.length;
    }
    check(next == units.size());

    struct Refusing : uikit::TextInputDelegate
    {
        bool ShouldChangeText(uikit::TextInput&, uikit::TextRange, const std::u16string& replacement) override
        {
            return !ContainsEmoji(replacement);
        }
    } refusing;
    uikit::TextField field(uikit::Rect{});
    field.SetDelegate(&refusing);
    field.SetText("ab");
    field.SetSelectedRange(uikit::TextRange{1, 0});
    const bool taken = field.InsertText(text);
    check(taken == !ContainsEmoji(units));
    check(field.TextUnits() == (taken ? u"a" + units + u"b" : u"ab"));
    check(field.SelectedRange() == (uikit::TextRange{taken ? 1 + units.size() : 1, 0}));
}
