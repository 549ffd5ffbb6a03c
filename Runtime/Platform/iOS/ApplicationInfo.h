#pragma once

// The application's identity as the analytics client reports it. Each call
// looks the value up only while the caller's cache string is empty, stores
// it there, and answers a copy of the cache (an empty answer is looked up
// again on the next call).

#include "Runtime/Core/Containers/String.h"

// Info.plist's "CFBundleIdentifier".
core::string GetApplicationIdentifier(core::string& cache);
// Info.plist's "CFBundleShortVersionString", else its "CFBundleVersion".
core::string GetApplicationVersion(core::string& cache);
// "Apple Store" when the install mode is the store's, else empty.
core::string GetInstallerName(core::string& cache);
