#pragma once

// A data file of the application's asset catalog, addressed by name. The
// catalog is the folder "AssetCatalog" of the bundle; an asset is a regular
// file in it, read whole when the asset is made.

#include "Platform/UIKit/Bundle.h"

#include <memory>
#include <string>

namespace uikit
{
class DataAsset
{
public:
    // Null when the bundle's catalog holds no file of that name, or it cannot
    // be read (logged). A name is one file name: an empty one, one holding
    // "/", and "." or ".." name no asset.
    static std::unique_ptr<DataAsset> WithName(const char* name, const Bundle& bundle = Bundle::Main());

    const std::string& Name() const { return m_Name; }
    const std::string& Data() const { return m_Data; }

private:
    DataAsset(std::string name, std::string data) : m_Name(std::move(name)), m_Data(std::move(data)) {}

    std::string m_Name;
    std::string m_Data;
};

// The folder of the bundle that holds its data assets.
std::string AssetCatalogFolderOf(const Bundle& bundle);
} // namespace uikit
