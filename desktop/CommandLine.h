#pragma once
// The program's command line: its own options, Qt's options (passed on to Qt), and files.
#include <QByteArray>
#include <QStringList>
#include <string>
#include <vector>

namespace desktop {

struct CommandLine {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    // argv[0] and Qt's own options, for the application object (no files: Qt never sees them).
    std::vector<char*> qtArguments;
    // The files, in order, as file URIs (or other URIs as given, for the player to report).
    QStringList uris;
    // One line each for stderr: names left out (over the cap, empty).
    std::vector<std::string> leftOut;
    // Fail: the one line for stderr.
    std::string error;
};

// Reads argv as the bytes it holds; relative names are taken against `workingDir`.
CommandLine ParseCommandLine(int argc, char** argv, const QByteArray& workingDir);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

}  // namespace desktop
