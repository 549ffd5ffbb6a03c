#pragma once

// The app's documents folder: "Documents" in the Library folder (see
// AppFolders.h). Found once and kept; null when there is no Library folder.
// Unlike the Library and Caches folders it is not created here: its users
// create it when they first need it.
const char* GetDocumentsFolder();
