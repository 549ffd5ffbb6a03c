/*
 * Reads JSON content for the builders. One function parses a file with the game's own managed
 * reader and returns a named list from the root object; the other gathers a sub-folder's JSON
 * files in a repeatable order. Read and parse failures become messages that begin with the file's
 * name.
 */
#include "tools/DataBuilder/ContentJson.h"

#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <fstream>
#include <iterator>

Game::JsonList* ReadContentList(const std::string& contentFolder, const char* file, const char* listKey,
                                std::vector<std::string>& errors)
{
    std::ifstream in(contentFolder + "/" + file, std::ios::binary);
    if (!in)
    {
        errors.push_back(std::string(file) + ": cannot be read");
        return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    System::Object* parsed = nullptr;
    // A managed exception from the parse comes back as raised instead of unwinding through the
    // builder; malformed text and a root that is no object then share one message.
    System::Exception* raised =
        Nakri::RunGuarded([&] { parsed = Game::JsonReader::Parse(System::String::New(text.c_str(), text.size())); });
    auto* root = raised == nullptr ? Nakri::TryCast<Game::JsonDictionary>(parsed) : nullptr;
    if (root == nullptr)
    {
        errors.push_back(std::string(file) + ": no JSON object");
        return nullptr;
    }
    System::Object* list = nullptr;
    root->TryGetValue(System::String::New(listKey), &list);
    auto* found = Nakri::TryCast<Game::JsonList>(list);
    if (found == nullptr)
        errors.push_back(std::string(file) + ": " + listKey + ": expected a list");
    return found;
}

std::vector<std::filesystem::path> ContentJsonFiles(const std::string& contentFolder, const char* folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A folder that cannot be opened gives an end iterator through error, so the loop runs zero
    // times.
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(std::filesystem::path(contentFolder) / folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}
