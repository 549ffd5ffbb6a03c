#pragma once

// The platform's classes that the engine looks up by name at run time, as
// the shell registers them.

#include "Platform/UIKit/DataAsset.h"

#include <memory>

namespace shell
{
constexpr const char* kDataAssetClassName = "NSDataAsset";

// The methods of "NSDataAsset": the main bundle's data asset of that name,
// or null.
struct DataAssetClassMethods
{
    std::unique_ptr<uikit::DataAsset> (*initWithName)(const char* name);
};
} // namespace shell
