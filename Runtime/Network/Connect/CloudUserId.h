#pragma once

#include "Runtime/Core/Containers/String.h"

// The id under which the analytics client knows this user: the settings'
// cached one, else the preference "corva.cloud_userid", else the one an
// earlier analytics version left in its "values" file, else a new GUID
// text, which is stored and flushed. Empty without the connect settings.
// Main thread.
core::string GetCloudUserId();

extern const char* const kCloudUserIdPreferenceKey;

// The id a legacy "values" file holds after "userid":" up to the next
// quote; empty when there is none or it cannot be an id (longer than 128
// characters, or holding control characters).
core::string FindLegacyCloudUserId(const core::string& text);
