#pragma once
#include <functional>
#include <optional>
#include <string>

// The two options per login name, in "settings.ini" beside the program. Nothing is
// held in memory: every read and every write is one complete access to the file.

// Login name of the user the program runs under; "?" when it cannot be had.
std::string CurrentUserName();

// The value under key in section, or def when the file, section or key is missing or
// the file cannot be read. A key present with an empty value gives "". Never fails.
std::string ReadSetting(const std::string& section, const std::string& key, const std::string& def);

// Stores value under key in section, keeping every other line of the file. Throws
// Failure("Unable to write to <path>") when the file cannot be written.
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);

// ProgramDir() + separator + "settings.ini" (so two separators in a row).
std::string SettingsFilePath();

// Tests stand in for the login name; nullopt answers as a platform without one.
void SetUserNameSourceForTesting(std::function<std::optional<std::string>()> source);
