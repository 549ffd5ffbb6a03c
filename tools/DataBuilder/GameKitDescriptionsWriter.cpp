/*
 * Turns the authored descriptions file into the built one in three stages: read and parse the
 * source, look for its images, then copy the images and write the JSON. A failure at any stage
 * puts its reason in error and ends the run. The images are looked up in a pass of their own
 * before the first copy, so a missing one is found while the data folder is still untouched.
 */
#include "tools/DataBuilder/GameKitDescriptionsWriter.h"

#include "Platform/GameKit/GameKitStore.h"

#include <filesystem>
#include <fstream>
#include <iterator>

bool WriteGameKitDescriptions(const std::string& sourcePath, const std::string& dataFolder, std::string& error)
{
    namespace fs = std::filesystem;
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + sourcePath;
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gamekit::Descriptions descriptions;
    std::string reason;
    if (!gamekit::ReadDescriptions(text.data(), text.size(), descriptions, reason))
    {
        error = sourcePath + ": " + reason;
        return false;
    }
    const fs::path sourceFolder = fs::path(sourcePath).parent_path();
    // Just the file name of the bundle path is kept, so the result lies directly in dataFolder.
    const fs::path built = fs::path(dataFolder) / fs::path(gamekit::kDescriptionsBundlePath).filename();
    for (const gamekit::AchievementDescription& description : descriptions.achievements)
    {
        if (description.image.empty())
            continue;
        std::error_code failed;
        if (!fs::is_regular_file(sourceFolder / description.image, failed))
        {
            error =
                sourcePath + ": the image " + description.image + " of \"" + description.identifier + "\" is missing";
            return false;
        }
    }
    for (const gamekit::AchievementDescription& description : descriptions.achievements)
    {
        if (description.image.empty())
            continue;
        std::error_code failed;
        const fs::path target = fs::path(dataFolder) / description.image;
        // A folder that cannot be created shows up as the failure of the copy below, which sets
        // the same error code again.
        fs::create_directories(target.parent_path(), failed);
        fs::copy_file(sourceFolder / description.image, target, fs::copy_options::overwrite_existing, failed);
        if (failed)
        {
            error = "cannot copy " + description.image + ": " + failed.message();
            return false;
        }
    }
    const std::string written = gamekit::WriteDescriptions(descriptions);
    std::ofstream out(built, std::ios::binary | std::ios::trunc);
    out.write(written.data(), std::streamsize(written.size()));
    out.close();
    // Tested after close, so a failed open, write or final flush all end up here.
    if (!out)
    {
        error = "cannot write " + built.string();
        return false;
    }
    return true;
}
