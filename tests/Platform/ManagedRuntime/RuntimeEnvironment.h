#pragma once

// What the test program's runtime was started with (RuntimeEnvironment.cpp).
namespace ManagedTests
{
inline constexpr const char* kManagedFolder = "/bundle/Data/Managed";
inline constexpr const char* kRootDomainName = "Nakri Root Domain";
inline constexpr const char* kConfigurationName = "unused_application_configuration";

// The internal calls registered before the start; each answers its number.
int ExactWithParameters();
int ExactWithoutParameters();
int Shortened();
int FirstAdd();
int SecondAdd();
} // namespace ManagedTests
