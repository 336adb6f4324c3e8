#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The two options per login name, in "settings.ini" beside the program when the user
// may write the program's folder, else in $XDG_CONFIG_HOME/drovix/ (~/.config/drovix/),
// where a "settings.ini" beside the program still gives the values the user's own file
// lacks. Nothing is held in memory: every read and every write is one complete access
// to the file.

namespace settings {

// An option: its key and the value it has while the file does not give one. An option
// is on only when its value is exactly "1".
struct Option {
    const char* key;
    const char* def;
};
// Start playback right after a file is opened.
inline constexpr Option kStartOption{"Set1", "1"};
// Play a track again from its start when it ends.
inline constexpr Option kRepeatOption{"Set2", "0"};
// Every option the settings window shows and saves, in the order it saves them; each
// has its box in settings::kOptionBoxes (settings/SettingsWindowLayout.h).
inline constexpr Option kOptions[] = {kStartOption, kRepeatOption};

// Whether the option is on now, read from the file under the current login name.
bool OptionOn(const Option& option);
bool StartOptionOn();
bool RepeatOptionOn();

// Login name of the user the program runs under; "?" when it cannot be had.
std::string CurrentUserName();

// The value under key in section, or def when the file, section or key is missing or
// the file cannot be read. A key present with an empty value gives "". Never fails.
std::string ReadSetting(const std::string& section, const std::string& key, const std::string& def);

// Stores value under key in section, keeping every other line of the file. Throws
// Failure("Unable to write to <path>") when the file cannot be written; the file is
// then exactly as it was. Concurrent writers of other sections never undo each other.
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);

// Several keys of one section in one transaction: all are stored, or none.
void WriteSettings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);

// The file saves go to, as bytes: ProgramDir() + separator + "settings.ini" (so two
// separators in a row) when the user may write the program's folder, else the user's
// own "<config home>/drovix/settings.ini". Without a known program folder there is
// no settings file: reads give the defaults and writes fail.
std::string SettingsFilePath();

// Tests stand in for the login name; nullopt answers as a platform without one.
void SetUserNameSourceForTesting(std::function<std::optional<std::string>()> source);

}  // namespace settings
