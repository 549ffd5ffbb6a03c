#pragma once

// The texts that the JSON reader and writer share: whatever the writer
// produces must read back to the same value.

#include <string_view>

namespace Game::JsonLiterals
{
inline constexpr std::u16string_view kTrueWord = u"true";
inline constexpr std::u16string_view kFalseWord = u"false";
inline constexpr std::u16string_view kNullWord = u"null";
// Numbers and words end before these (and before white space).
inline constexpr std::u16string_view kWordBreakCharacters = u"{}[],:\"";
inline constexpr std::u16string_view kQuoteEscape = u"\\\"";
inline constexpr std::u16string_view kBackslashEscape = u"\\\\";
inline constexpr std::u16string_view kBackspaceEscape = u"\\b";
inline constexpr std::u16string_view kFormFeedEscape = u"\\f";
inline constexpr std::u16string_view kLineFeedEscape = u"\\n";
inline constexpr std::u16string_view kCarriageReturnEscape = u"\\r";
inline constexpr std::u16string_view kTabEscape = u"\\t";
inline constexpr std::u16string_view kUnicodeEscapePrefix = u"\\u";
} // namespace Game::JsonLiterals
