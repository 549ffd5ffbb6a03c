#include "Classes/Corva/PlatformClasses.h"

#include "Classes/Corva/ShellClassRegistry.h"

namespace
{
std::unique_ptr<uikit::DataAsset> DataAssetWithName(const char* name)
{
    return uikit::DataAsset::WithName(name);
}

const shell::DataAssetClassMethods kDataAssetMethods = {&DataAssetWithName};
const shell::ShellClass kDataAssetClass = {shell::kDataAssetClassName, nullptr, nullptr, &kDataAssetMethods};
const shell::ShellClass* const kPlatformClasses[] = {&kDataAssetClass, nullptr};
} // namespace

namespace shell
{
const ShellClass* const* PlatformShellClasses()
{
    return kPlatformClasses;
}
} // namespace shell
