#pragma once

#include "Game/Scripts/Data/JsonObject.h"

#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
// The game's save: one JsonObject kept as JSON text behind the save file's
// prefix, in a file of the persistent data path. A missing, unreadable, empty
// or unparsable file loads as an empty save; a damaged one is moved aside
// ("<path>.corrupt") before the next save replaces it. Every save replaces
// the file whole (a temporary file renamed over it) and pushes the same
// text to the cloud store. Main thread only.
class SaveData : public System::Object
{
    NAKRI_CLASS(SaveData, System::Object)

public:
    static constexpr const char16_t* kFormatKey = u"format";
    static constexpr const char16_t* kCloudKey = u"save";
    static constexpr const char16_t* kDefaultSaveFileName = u"save.dat";
    static constexpr int32_t kFormat = 1;

    static SaveData* New(System::String* fileName);

    static System::String* GetPath(System::String* fileName);
    static SaveData* Instance() { return s_Instance; }
    static void InitInstance();

    // The format number found (0 without one, and 0 with an error for one
    // that is no 32-bit integer). Replaces data.
    int32_t Load(System::String* legacyFileName);
    // Stamps the format and writes the file; a failure is logged, keeps data
    // and pushes nothing to the cloud.
    void Save();
    System::String* ReadText(System::String* legacyFileName);
    // False, logged, when the file could not be replaced.
    bool Write(System::String* text);

    System::String* GetPathText() const { return path; }
    // The last load found a file that held no save (unreadable, cut or not
    // a save), and no save has replaced it since.
    bool FoundDamaged() const { return m_KeepAsideBeforeWrite; }
    // Moves such a file aside now ("<path>.corrupt"), as the next save
    // would: for when nothing is there to take its progress back from.
    void KeepDamagedAside();
    JsonObject GetData() const { return data; }

    System::String* path = nullptr;
    JsonObject data;

private:
    static SaveData* s_Instance;
    // The file at path was there but held no save: keep it before replacing.
    bool m_KeepAsideBeforeWrite = false;
};
} // namespace Game
