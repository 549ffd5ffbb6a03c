#pragma once

#include "Game/Scripts/Data/Localization.h"

#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// A text table's fields as the engine's binary transfer writes them.
inline std::vector<uint8_t> WriteLocalizationTable(Game::LocalizationTable* table)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    TransferScriptFields(kCommandKeyStreamWriter, &writer, table, table->GetClass(), nullptr);
    writer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(data.begin(), data.end());
}

// A new table read from the bytes by the engine's binary transfer (which runs
// the table's after-read callback); false when the reader found them broken.
inline bool ReadLocalizationTable(const uint8_t* bytes, size_t size, Game::LocalizationTable** table)
{
    *table = static_cast<Game::LocalizationTable*>(NewScriptingObject(Game::LocalizationTable::StaticClass()));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    MemoryCacheReader cacher(data);
    BinaryStreamReader reader;
    reader.GetCacheReader().Begin(cacher, 0, data.size());
    TransferScriptFields(kCommandKeyStreamReader, &reader, *table, Game::LocalizationTable::StaticClass(), nullptr);
    reader.GetCacheReader().End();
    return !reader.GetCacheReader().HasError();
}

// Outside bytes as a stored text table: reading never raises, rebuilding the
// dictionary never raises, and every key answers in every supported language
// without raising. Needs a started managed runtime with the game's scripts.
inline void ExerciseLocalizationTable(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    Game::LocalizationTable* table = nullptr;
    check(Nakri::RunGuarded([&] { ReadLocalizationTable(data, size, &table); }) == nullptr);
    check(Nakri::RunGuarded([&] { table->OnAfterDeserialize(); }) == nullptr);
    check(Nakri::RunGuarded(
              [&]
              {
                  System::Collections::Generic::List<int32_t>* languages = Game::Localization::get_SupportedLanguages();
                  Game::LocalizationTable::EntryList* entries = table->entries;
                  for (int32_t i = 0; i < entries->Count(); ++i)
                  {
                      Game::LocalizationEntry* entry = (*entries)[i];
                      System::String* key = entry != nullptr ? entry->key : nullptr;
                      for (int32_t j = 0; j < languages->Count(); ++j)
                          table->Get(key, (*languages)[j]);
                  }
              }) == nullptr);
    // What was read writes out and reads back to the same keys.
    table->OnBeforeSerialize();
    const std::vector<uint8_t> written = WriteLocalizationTable(table);
    Game::LocalizationTable* again = nullptr;
    check(ReadLocalizationTable(written.data(), written.size(), &again));
    check(again->get_KeyCount() == table->get_KeyCount());
}
