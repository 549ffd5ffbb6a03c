#pragma once

// The reader of XML property lists (Info.plist, and later the profile and
// the stores): a "plist" document holding one value.

#include "Platform/UIKit/Value.h"

#include <cstddef>
#include <string>

namespace uikit
{
// Nesting deeper than this is refused (it bounds the reader's and the
// value's work).
constexpr int kPropertyListMaxDepth = 256;

// Reads the document into value. On failure value is null and error tells
// the line and the reason.
bool ReadPropertyList(const char* bytes, size_t size, Value& value, std::string& error);
} // namespace uikit
