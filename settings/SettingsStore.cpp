#include "settings/SettingsStore.h"

#include "platform/Failure.h"
#include "platform/ProgramDir.h"

// Placeholder until the INI store lands.
std::string CurrentUserName() { return "?"; }
std::string ReadSetting(const std::string&, const std::string&, const std::string& def) { return def; }
void WriteSetting(const std::string&, const std::string&, const std::string&) {
    throw Failure("Unable to write to " + SettingsFilePath());
}
std::string SettingsFilePath() { return platform::ProgramDir() + "/settings.ini"; }
void SetUserNameSourceForTesting(std::function<std::optional<std::string>()>) {}
