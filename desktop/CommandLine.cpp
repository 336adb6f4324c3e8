/*
 * Sorts the words of argv into what Qt gets, what the player opens and what is only reported.
 * ParseCommandLine walks them once from left to right: options are matched against the name
 * tables, and other words go through UriFromArgument to become a URI or a line in leftOut. Help,
 * version and a bad option end the walk at once, so the first of them decides the action.
 */
#include "desktop/CommandLine.h"

#include <cstring>
#include <string_view>

#include "about/Product.h"
#include "desktop/FileArguments.h"

namespace desktop {
namespace {

// Qt's options as QGuiApplication, QApplication and the X11 platform read them, with
// one dash or two.
constexpr std::string_view kQtWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                             "display", "geometry", "name", "title", "visual", "style",
                                             "stylesheet"};
constexpr std::string_view kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};
// "style" and "stylesheet" stand in kQtWithValue too: "-style fusion" takes two arguments,
// "-style=fusion" one. "qmljsdebugger" is known only in the form with "=".
constexpr std::string_view kQtWithEquals[] = {"style", "stylesheet", "qmljsdebugger"};

template <std::size_t N>
bool OneOf(std::string_view s, const std::string_view (&list)[N]) {
    for (std::string_view x : list)
        if (s == x) return true;
    return false;
}

// Printable in one line of a terminal, whatever the bytes.
std::string Shown(const QByteArray& bytes) {
    std::string out;
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from comparing as
    // negative where char is signed and turning into '?'.
    for (char c : bytes.left(60)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (bytes.size() > 60) out += "...";
    return out;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv, const QByteArray& workingDir) {
    CommandLine cl;
    // The pointers are argv's own, not copies, so argv must outlive qtArguments.
    if (argc > 0) cl.qtArguments.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options && arg == "--") {
            // Only the first "--" is dropped; a second one is taken as a file name.
            options = false;
            continue;
        }
        // A lone "-" is a name like any other.
        if (options && arg.size() > 1 && arg[0] == '-') {
            if (arg == "-h" || arg == "--help") {
                cl.action = CommandLine::Action::Help;
                return cl;
            }
            if (arg == "--version") {
                cl.action = CommandLine::Action::Version;
                return cl;
            }
            std::string_view bare = arg.substr(arg.starts_with("--") ? 2 : 1);
            const std::size_t eq = bare.find('=');
            // Only the part before "=" is looked up, so "-style=fusion" matches as "style".
            // "-platform=xcb" fits no table and ends as an unknown option.
            if (eq != std::string_view::npos && OneOf(bare.substr(0, eq), kQtWithEquals)) {
                cl.qtArguments.push_back(argv[i]);
                continue;
            }
            if (OneOf(bare, kQtFlags)) {
                cl.qtArguments.push_back(argv[i]);
                continue;
            }
            if (OneOf(bare, kQtWithValue)) {
                // The next argument is the value whatever it looks like: "-platform --help" passes
                // "--help" on to Qt and does not ask for help.
                if (i + 1 >= argc) {
                    cl.action = CommandLine::Action::Fail;
                    cl.error = "drovix: option " + std::string(arg) + " needs a value";
                    return cl;
                }
                cl.qtArguments.push_back(argv[i]);
                cl.qtArguments.push_back(argv[++i]);
                continue;
            }
            cl.action = CommandLine::Action::Fail;
            cl.error = "drovix: unknown option " + Shown(QByteArray(arg.data(), qsizetype(arg.size()))) +
                       " (see drovix --help)";
            return cl;
        }
        const QByteArray bytes(arg.data(), qsizetype(arg.size()));
        QString refusal;
        const QString uri = UriFromArgument(bytes, workingDir, &refusal);
        // A refused name leaves the action at Run: with "" and "a.mp3", leftOut gets one line and
        // uris one entry.
        if (uri.isEmpty())
            cl.leftOut.push_back("drovix: left out " + refusal.toStdString() + ": " + Shown(bytes));
        else
            cl.uris << uri;
    }
    return cl;
}

std::string HelpText() {
    return "Usage: drovix [OPTION]... [--] [FILE|URI]...\n"
           "Plays MP3, MIDI and WAV files and AVI and WMV videos.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "  --             end of options: every later argument is a file\n"
           "\n"
           "Each FILE is a local path or a file:// URI. All of them reach the playlist in\n"
           "order, and the first opens. When a player already runs in this session, the\n"
           "files go to it and this start ends; with no files its window comes to the front.\n"
           "Qt's own options, such as -platform NAME, are passed to Qt.\n";
}

std::string VersionText() { return std::string("drovix ") + about::kRunningVersion + "\n"; }

}  // namespace desktop
