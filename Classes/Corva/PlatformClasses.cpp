/*
 * Holds the constant table of platform classes that the shell registers, handed out by one
 * accessor. Each record joins a class name with a pointer to its method struct, or null for a
 * class without methods. Everything here has static storage, so the pointers stay valid for the
 * whole run.
 */
#include "Classes/Corva/PlatformClasses.h"

#include "Classes/Corva/ShellClassRegistry.h"

namespace
{
// The asset belongs to the caller through the returned pointer.
std::unique_ptr<uikit::DataAsset> DataAssetWithName(const char* name)
{
    return uikit::DataAsset::WithName(name);
}

const shell::DataAssetClassMethods kDataAssetMethods = {&DataAssetWithName};
const shell::ShellClass kDataAssetClass = {shell::kDataAssetClassName, nullptr, nullptr, &kDataAssetMethods};

const shell::GameControllerClassMethods kGameControllerMethods = {&uikit::GameController::Controllers};
const shell::ShellClass kGameControllerClass = {shell::kGameControllerClassName, nullptr, nullptr,
                                                &kGameControllerMethods};
// The feedback generators carry no method struct: their names can be registered, but a user must
// expect null methods.
const shell::ShellClass kNotificationFeedbackGeneratorClass = {shell::kNotificationFeedbackGeneratorClassName, nullptr,
                                                               nullptr, nullptr};
const shell::ShellClass kSelectionFeedbackGeneratorClass = {shell::kSelectionFeedbackGeneratorClassName, nullptr,
                                                            nullptr, nullptr};
const shell::ShellClass kImpactFeedbackGeneratorClass = {shell::kImpactFeedbackGeneratorClassName, nullptr, nullptr,
                                                         nullptr};

// The list carries no count; the null entry ends it, so a new class goes before that entry.
const shell::ShellClass* const kPlatformClasses[] = {&kDataAssetClass,
                                                     &kGameControllerClass,
                                                     &kNotificationFeedbackGeneratorClass,
                                                     &kSelectionFeedbackGeneratorClass,
                                                     &kImpactFeedbackGeneratorClass,
                                                     nullptr};
} // namespace

namespace shell
{
const ShellClass* const* PlatformShellClasses()
{
    return kPlatformClasses;
}
} // namespace shell
