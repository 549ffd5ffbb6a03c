#pragma once

// Time zones by their names in the system's zoneinfo database
// (/usr/share/zoneinfo, Debian's tzdata): "Europe/Oslo", "UTC".

#include <optional>
#include <string>
#include <string_view>

namespace uikit
{
class TimeZone
{
public:
    // The zone with that name, or none when the database has no such zone
    // (an empty name, a path that leaves the database, a file that is not
    // zone data).
    static std::optional<TimeZone> Named(std::string_view name);

    const std::string& Name() const { return m_Name; }
    bool operator==(const TimeZone& other) const { return m_Name == other.m_Name; }

private:
    explicit TimeZone(std::string name) : m_Name(std::move(name)) {}

    std::string m_Name;
};

// The database's folder; CORVA_ZONEINFO_PATH moves it (tests).
std::string ZoneInfoFolder();
} // namespace uikit
