#pragma once

// A multi-line text input: Return is a newline, Ctrl+Return ends the
// editing.

#include "Platform/UIKit/TextInput.h"

namespace uikit
{
class TextView : public TextInput
{
public:
    explicit TextView(const Rect& frame) : TextInput(frame, true) {}
};
} // namespace uikit
