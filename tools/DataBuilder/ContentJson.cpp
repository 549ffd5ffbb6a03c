#include "tools/DataBuilder/ContentJson.h"

#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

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
