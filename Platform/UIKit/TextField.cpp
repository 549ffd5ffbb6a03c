/*
 * Announces the end of a field's editing when TextInput::ResignFirstResponder calls the hook.
 */
#include "Platform/UIKit/TextField.h"

#include "Platform/UIKit/NotificationCenter.h"

namespace uikit
{
void TextField::DidEndEditing()
{
    NotificationCenter::Default().Post(kTextFieldTextDidEndEditingNotification, this);
}
} // namespace uikit
