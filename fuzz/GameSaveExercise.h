#pragma once

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/JsonWriter.h"
#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Managed/CorvaEngine/GameObject.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// The progress store over the bytes as its save file, with a list of four
// levels of which two hold a collectible: it loads, and every progress, flag
// and found-collectible value it reads is in range, whatever the file holds
// (a value of the wrong kind reads as the default). Needs the game's script
// image and a persistent data folder.
inline void ExerciseProgressStore(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    constexpr int32_t kLevels = 4;
    constexpr int32_t kCollectibles = 2;
    const std::string path =
        System::String::ToUtf8(Game::SaveData::GetPath(System::String::New(GameLiterals::ProgressFileName)));
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file)
            return;
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<CorvaEngine::GameObject*> made;
    auto object = [&](const char* name)
    {
        auto* gameObject = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
        check(gameObject != nullptr);
        gameObject->Construct(System::String::New(name));
        made.push_back(gameObject);
        return gameObject;
    };
    check(Nakri::RunGuarded(
              [&]
              {
                  auto* list = object("Levels")->AddComponent<Game::LevelList>();
                  list->levels = Game::LevelList::Levels::New();
                  for (int32_t i = 0; i < kLevels; ++i)
                  {
                      auto* level = object("Level")->AddComponent<Game::Level>();
                      const std::string text = i < kCollectibles
                                                   ? std::string("{") + GameLiterals::CollectibleMarker + ":true}"
                                                   : std::string("{}");
                      level->SetText(System::String::New(text.c_str()));
                      list->levels->Add(level);
                  }
                  Game::LevelList::set_Instance(list);
                  list->Init();
              }) == nullptr);
    Game::GameData::ResetForTesting();
    check(Nakri::RunGuarded(
              [&]
              {
                  Game::GameData* store = Game::GameData::get_Instance();
                  check(store->get_NormalProgress() <= kLevels);
                  check(store->get_HardProgress() <= kLevels);
                  const int32_t found = store->get_CollectedCount();
                  check(found >= 0 && found <= kCollectibles);
                  for (int32_t i = -1; i <= kLevels; ++i)
                      (void)store->IsCollected(i);
                  (void)store->get_HapticsOff();
                  (void)store->get_ReviewRequested();
                  (void)store->ReachedBoth(1);
                  (void)store->PastFirstMarkNormal();
                  // Written over whatever was there, the values read back.
                  store->MarkCollected(1);
                  store->RecordCompletion(0);
                  check(store->IsCollected(1));
                  check(store->get_NormalProgress() >= 1);
              }) == nullptr);
    Game::GameData::ResetForTesting();
    Game::LevelList::set_Instance(nullptr);
    for (CorvaEngine::GameObject* gameObject : made)
        CorvaEngine::Object::DestroyImmediate(gameObject);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path + ".corrupt", ignored);
}

// Outside bytes as a save file and as a cloud copy: decoding never fails;
// the reader raises only its two errors (the end of the text, bad hex
// digits); an object it reads writes out as text that reads back and writes
// the same again; merging it into a fixed local save never raises. Needs a
// started managed runtime.
inline void ExerciseGameSave(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    System::String* text = Game::SaveFileCodec::Decode(data, size);
    check(text != nullptr);
    System::Object* parsed = nullptr;
    if (System::Exception* raised = Nakri::RunGuarded([&] { parsed = Game::JsonReader::Parse(text); }))
    {
        check(raised->GetClass() == System::OverflowException::StaticClass() ||
              raised->GetClass() == System::FormatException::StaticClass());
        return;
    }
    System::String* written = Game::JsonWriter::Serialize(parsed);
    System::Object* again = nullptr;
    check(Nakri::RunGuarded([&] { again = Game::JsonReader::Parse(written); }) == nullptr);
    System::String* rewritten = Game::JsonWriter::Serialize(again);
    const auto view = [](const System::String* s)
    { return std::u16string_view(s->GetChars(), size_t(s->GetLength())); };
    check(view(written) == view(rewritten));

    if (parsed == nullptr || parsed->GetClass() != Game::JsonDictionary::StaticClass())
        return;
    Game::JsonDictionary* local =
        Game::JsonObject::Parse(System::String::New(R"({"format":1,"level":3,"name":"local","big":4294967296,)"
                                                    R"("stars":{"1":2,"2":[1,2]},"flag":true,"ratio":0.5})"))
            .dictionary;
    check(local != nullptr);
    check(Nakri::RunGuarded([&] { Game::iCloudUtility::Merge(local, static_cast<Game::JsonDictionary*>(parsed)); }) ==
          nullptr);
    check(Nakri::RunGuarded([&] { Game::JsonReader::Parse(Game::JsonWriter::Serialize(local)); }) == nullptr);
}

// Both: the bytes as codec, reader, merge input and as the progress store's file.
inline void ExerciseGameSaveAndProgress(const uint8_t* data, size_t size)
{
    ExerciseGameSave(data, size);
    ExerciseProgressStore(data, size);
}
