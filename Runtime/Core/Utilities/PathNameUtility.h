/*
 * Declares text helpers that take paths apart, join them and remap their prefixes. The functions
 * that return core::string build a new string from views of the input, while the two separator
 * conversions return nothing and change the caller's text in place.
 */
#pragma once

#include "Runtime/Core/Containers/String.h"

#include <string_view>

// Path names use '/' only; '\' is touched by the two conversions alone.

core::string AppendPathName(std::string_view a, std::string_view b);
core::string AppendPathNameExtension(std::string_view path, std::string_view extension);
core::string GetPathExtension(std::string_view path);
core::string DeletePathNameExtension(std::string_view path);
core::string DeleteLastPathNameComponent(std::string_view path);
core::string DeleteLastPathNameComponent(std::string_view path, std::string_view separators);
core::string GetLastPathNameComponent(std::string_view path);
core::string GetPathWithoutFirstComponent(std::string_view path);
core::string StripLeadingSlash(std::string_view path);
void ConvertSeparatorsToForwardSlashes(char* text);
void ConvertSeparatorsToForwardSlashes(core::string& text);
// The prefix comes as a pointer with its own length, while path has none and so must carry its own
// end.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);
core::string RemapPathPrefix(std::string_view path, std::string_view oldRoot, std::string_view newRoot);
