/*
 * Turns an asset name into a path in the bundle's catalog folder and loads that file whole into
 * memory. The name is checked before a path is built from it, and a result exists only once the
 * read has succeeded.
 */
#include "Platform/UIKit/DataAsset.h"

#include "Platform/UIKit/AtomicFile.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstring>
#include <sys/stat.h>

namespace uikit
{
namespace
{
bool IsAssetName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}
} // namespace

std::string AssetCatalogFolderOf(const Bundle& bundle)
{
    return bundle.Path() + "/AssetCatalog";
}

std::unique_ptr<DataAsset> DataAsset::WithName(const char* name, const Bundle& bundle)
{
    if (!IsAssetName(name))
        return nullptr;
    const std::string path = AssetCatalogFolderOf(bundle) + "/" + name;
    struct stat info;
    // A folder of that name gives null here, without a log line.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    std::string data;
    std::string error;
    const AtomicFile::ReadResult read = AtomicFile::ReadWhole(path, data, error);
    // The file can vanish between stat and the read; that counts as no such asset and is not
    // logged.
    if (read == AtomicFile::ReadResult::kMissing)
        return nullptr;
    if (read == AtomicFile::ReadResult::kFailed)
    {
        LogReportFormat(kLogModeError, 0, "Data asset '%s': cannot read '%s': %s", name, path.c_str(), error.c_str());
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<DataAsset>(new DataAsset(name, std::move(data)));
}
} // namespace uikit
