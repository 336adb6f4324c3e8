#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "settings/SettingsFile.h"

// The file follows the private-profile rules that hand-edited settings files were
// written for: names match regardless of case, blanks around "=" do not count, a
// value may stand in quotes, the first of two equal sections or keys is the one in
// force, and every line the store does not change keeps its bytes.

namespace settings {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The login name had to fit the 1024 characters (terminator included) the call was given.
constexpr size_t kMaxUserName = 1023;

std::function<std::optional<std::string>()>& UserNameSource() {
    static std::function<std::optional<std::string>()> source;
    return source;
}

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

bool IsValidUtf8(std::string_view s) {
    const QByteArray bytes = QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool equal = true;
        for (size_t i = 0; i < a.size() && equal; ++i) {
            auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            equal = fold(a[i]) == fold(b[i]);
        }
        if (equal) return true;
    }
    // Names beyond ASCII fold as text; bytes that are no text only match themselves.
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return false;
    const auto text = [](std::string_view s) {
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    };
    return text(a).compare(text(b), Qt::CaseInsensitive) == 0;
}

struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n", or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back({bytes.substr(start), {}});
            break;
        }
        size_t end = nl;
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.push_back({bytes.substr(start, end - start), bytes.substr(end, nl + 1 - end)});
        start = nl + 1;
    }
    return lines;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // a key's value, unquoted
};

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

Parsed Parse(std::string_view text, bool firstLine) {
    if (firstLine && text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    const std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '#') return {};
    if (t.front() == '[') {
        const size_t close = t.rfind(']');
        if (close == std::string_view::npos) return {};
        return {Kind::Section, Trim(t.substr(1, close - 1)), {}};
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    const std::string_view key = Trim(t.substr(0, eq));
    if (key.empty()) return {};
    return {Kind::Key, key, Unquote(Trim(t.substr(eq + 1)))};
}

// Where a key stands: the first section of the name, the first key of the name in it.
struct Location {
    long section = -1;       // line of the section's header
    long key = -1;           // line of the key
    long lastOfSection = -1;  // the section's last key line, or its header when it has none
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location at;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = Parse(lines[i].text, i == 0);
        if (p.kind == Kind::Section) {
            if (at.section >= 0) break;
            if (SameName(p.name, section)) at.section = at.lastOfSection = static_cast<long>(i);
        } else if (p.kind == Kind::Key && at.section >= 0) {
            at.lastOfSection = static_cast<long>(i);
            if (at.key < 0 && SameName(p.name, key)) at.key = static_cast<long>(i);
        }
    }
    return at;
}

constexpr const char* kFileName = "settings.ini";

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// Only names and values that read back as written may go into the file; anything
// else would break the line structure or land under another name.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
    if (section.empty() || Trim(section) != section) return false;
    if (key.empty() || Trim(key) != key || key.find('=') != key.npos) return false;
    return key.front() != '[' && key.front() != ';' && key.front() != '#';
}

std::string QuoteValue(const std::string& value) {
    // Blanks at either end, or quotes around, would be lost on reading: quote them.
    if (Trim(value) != value || Unquote(value) != value) return '"' + value + '"';
    return value;
}

[[noreturn]] void Refused(const std::string& path) { throw Failure("Unable to write to " + path); }

#ifdef _WIN32
constexpr std::string_view kNewFileEnding = "\r\n";
#else
constexpr std::string_view kNewFileEnding = "\n";
#endif

}  // namespace

namespace {

// The effective user's entry in the user database.
struct OwnAccount {
    std::string name;
    std::string home;
};
std::optional<OwnAccount> ReadOwnAccount() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (rc != 0 || !found) return std::nullopt;
    return OwnAccount{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

}  // namespace

std::string CurrentUserName() {
    std::optional<std::string> name;
    if (UserNameSource()) {
        name = UserNameSource()();
    } else if (const std::optional<OwnAccount> account = ReadOwnAccount()) {
        name = account->name;
    }
    if (!name || name->empty() || name->size() > kMaxUserName) return "?";
    return *name;
}

namespace {

std::string HomeOfUser() {
    const std::optional<OwnAccount> account = ReadOwnAccount();
    return account ? account->home : "";
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// $XDG_CONFIG_HOME, else ~/.config; relative settings are ignored, as the desktop's
// base directory rules say. Empty when the user has no home at all.
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return WithoutTrailingSeparators(xdg);
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] == '/' ? std::string(home) : HomeOfUser();
    if (h.empty() || h.front() != '/') return {};
    h = WithoutTrailingSeparators(h);
    return (h == "/" ? std::string() : h) + "/.config";
}

// Where this user's options go: beside the program when the user may write its folder
// (the build folder, a portable copy), else in the user's own configuration folder (an
// installed copy). Without a known program folder there is no settings file at all.
struct Place {
    std::string folder;  // empty: no folder (reads give defaults, writes fail)
    std::string path;    // the file's name as messages give it
    bool perUser = false;
};

Place SettingsPlace() {
    const std::string programDir = platform::ProgramDir();
    if (programDir.empty() || ::faccessat(AT_FDCWD, programDir.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return {programDir, programDir + "/" + kFileName, false};
    const std::string home = ConfigHome();
    if (home.empty()) return {{}, std::string("~/.config/drovix/") + kFileName, true};
    return {home + "/drovix", home + "/drovix/" + kFileName, true};
}

// The user's folder for the file, made on the first save: every missing folder on the
// way 0700, as the base directory rules ask. Only a folder of the user's own that no
// one else may write is used.
bool MakeUserFolder(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> ValueIn(const std::string& folder, const std::string& section, const std::string& key) {
    if (folder.empty()) return std::nullopt;
    const auto bytes = ReadFile(folder, kFileName);
    if (!bytes) return std::nullopt;
    const std::vector<Line> lines = SplitLines(*bytes);
    const Location at = Find(lines, section, key);
    if (at.key < 0) return std::nullopt;
    return std::string(Parse(lines[static_cast<size_t>(at.key)].text, at.key == 0).value);
}

}  // namespace

std::string SettingsFilePath() { return SettingsPlace().path; }

std::string ReadSetting(const std::string& section, const std::string& key, const std::string& def) {
    const Place place = SettingsPlace();
    if (auto value = ValueIn(place.folder, section, key)) return *value;
    // A file beside an installed program gives every user's defaults.
    if (place.perUser)
        if (auto value = ValueIn(platform::ProgramDir(), section, key)) return *value;
    return def;
}

namespace {

std::string WithValue(const std::string& bytes, const std::string& section, const std::string& key,
                      const std::string& value) {
    std::vector<Line> lines = SplitLines(bytes);
    std::string eol(kNewFileEnding);
    for (const Line& l : lines) {
        if (!l.ending.empty()) {
            eol = l.ending;
            break;
        }
    }
    const Location at = Find(lines, section, key);
    if (at.key >= 0) {
        Line& l = lines[static_cast<size_t>(at.key)];
        // The key keeps its own spelling and the line its own end. A key line always
        // follows its section's header, so it is never the first line.
        l.text = std::string(Parse(l.text, false).name) + "=" + QuoteValue(value);
    } else {
        std::vector<Line> added;
        if (at.section < 0) added.push_back({"[" + section + "]", eol});
        added.push_back({key + "=" + QuoteValue(value), eol});
        const size_t pos = at.section >= 0 ? static_cast<size_t>(at.lastOfSection) + 1 : lines.size();
        if (pos > 0 && lines[pos - 1].ending.empty()) lines[pos - 1].ending = eol;
        lines.insert(lines.begin() + static_cast<long>(pos), added.begin(), added.end());
    }
    std::string out;
    for (const Line& l : lines) out += l.text + l.ending;
    return out;
}

}  // namespace

void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
    WriteSettings(section, {{key, value}});
}

void WriteSettings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values) {
    const Place place = SettingsPlace();
    const std::string& path = place.path;
    for (const auto& [key, value] : values)
        if (!Writable(section, key, value)) Refused(path);
    if (place.perUser && (place.folder.empty() || !MakeUserFolder(place.folder))) Refused(path);
    const bool written = UpdateFile(place.folder, kFileName, [&](const std::string& old) {
        std::optional<std::string> bytes = old;
        for (const auto& [key, value] : values) bytes = WithValue(*bytes, section, key, value);
        return bytes;
    });
    if (!written) Refused(path);
}

void SetUserNameSourceForTesting(std::function<std::optional<std::string>()> source) {
    UserNameSource() = std::move(source);
}

bool OptionOn(const Option& option) { return ReadSetting(CurrentUserName(), option.key, option.def) == "1"; }
bool StartOptionOn() { return OptionOn(kStartOption); }
bool RepeatOptionOn() { return OptionOn(kRepeatOption); }

}  // namespace settings
