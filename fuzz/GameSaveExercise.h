#pragma once

#include "Game/Scripts/Data/JsonObject.h"
#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/JsonWriter.h"
#include "Game/Scripts/Data/SaveFileCodec.h"
#include "Game/Scripts/Data/iCloudUtility.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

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
