#pragma once

// A single-line text input: a placeholder, a border style and a clear
// button mode. The end of its editing posts
// kTextFieldTextDidEndEditingNotification with the field as object.

#include "Platform/UIKit/TextInput.h"

namespace uikit
{
constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

enum TextBorderStyle : int64_t
{
    kTextBorderStyleNone = 0,
    kTextBorderStyleRoundedRect = 3,
};

enum TextFieldViewMode : int64_t
{
    kTextFieldViewModeNever = 0,
    kTextFieldViewModeWhileEditing = 1,
};

class TextField : public TextInput
{
public:
    explicit TextField(const Rect& frame) : TextInput(frame, false) {}

    const std::string& Placeholder() const { return m_Placeholder; }
    void SetPlaceholder(std::string placeholder) { m_Placeholder = std::move(placeholder); }
    int64_t BorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(int64_t style) { m_BorderStyle = style; }
    int64_t ClearButtonMode() const { return m_ClearButtonMode; }
    void SetClearButtonMode(int64_t mode) { m_ClearButtonMode = mode; }

protected:
    void DidEndEditing() override;

private:
    std::string m_Placeholder;
    int64_t m_BorderStyle = kTextBorderStyleNone;
    int64_t m_ClearButtonMode = kTextFieldViewModeNever;
};
} // namespace uikit
