#pragma once

// The platform's classes that the engine looks up by name at run time, as
// the shell registers them, with the class methods each offers. This host
// has the game controller class and the three feedback generator classes; it
// has no store-review controller.

#include "Platform/UIKit/DataAsset.h"
#include "Platform/UIKit/GameController.h"

#include <memory>

namespace shell
{
constexpr const char* kDataAssetClassName = "NSDataAsset";
constexpr const char* kGameControllerClassName = "GCController";
constexpr const char* kNotificationFeedbackGeneratorClassName = "UINotificationFeedbackGenerator";
constexpr const char* kSelectionFeedbackGeneratorClassName = "UISelectionFeedbackGenerator";
constexpr const char* kImpactFeedbackGeneratorClassName = "UIImpactFeedbackGenerator";

// The methods of "NSDataAsset": the main bundle's data asset of that name,
// or null.
struct DataAssetClassMethods
{
    std::unique_ptr<uikit::DataAsset> (*initWithName)(const char* name);
};

struct GameControllerClassMethods
{
    // The connected controllers, refreshed.
    const uikit::GameController::List& (*controllers)();
};
} // namespace shell
