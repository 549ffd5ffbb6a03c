#pragma once

#include <string>

// The application's folders as the app shell gives them: each is found once
// and kept; empty when there is none.
//
// Bundle: the folder that holds "Data": the environment setting
// CORVA_BUNDLE_PATH when set, else the executable's folder.
const char* GetBundlePath();
// Library and Caches: "corva3d" in the user's XDG data and cache folders,
// created when missing.
const char* GetLibraryFolder();
const char* GetCachesFolder();
// Config: "corva3d" in the user's XDG config folder, created when missing.
const char* GetConfigFolder();

// The rules behind the folders above, for given inputs.
std::string BundlePathFrom(const char* setting, const char* executablePath);
// xdgValue counts only when absolute; else home joined with fallback.
std::string UserFolderFrom(const char* xdgValue, const char* home, const char* fallback);
