// A second program that uses the settings store, for tests that need real processes:
//   settings_peer race <folder> <section> <other-section> <count>
//     waits for a line on stdin, then saves both options of <section> <count> times
//     (values 0, 1, ...), checking after each save that its own values stand and that
//     the other section's two values are equal and never go back.
//   settings_peer where
//     prints its program folder as raw bytes, then saves a section "peer" beside itself.
//   settings_peer hold <folder>
//     takes every lock a reader of <folder> can take (the folder, settings.ini, a record
//     lock on it) and tries to open the writers' lock file; says which it got on one line,
//     then holds them until stdin ends.
//   settings_peer plant <path> <octal mode>
//     makes a new empty file of exactly that mode, locks it, says "planted" and holds it
//     until stdin ends; the file stays.
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/Failure.h"
#include "platform/ProgramDir.h"
#include "settings/SettingsStore.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "settings_peer: %s\n", what.c_str());
    return 1;
}

int Race(const std::string& folder, const std::string& section, const std::string& other, int count) {
    platform::SetProgramDirForTesting(folder);
    std::string go;
    std::getline(std::cin, go);
    long lastOther = -1;
    int interleaved = 0;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        try {
            settings::WriteSettings(section, {{"Set1", n}, {"Set2", n}});
        } catch (const Failure& f) {
            return Fail("save " + n + ": " + f.what());
        }
        if (settings::ReadSetting(section, "Set1", "-") != n || settings::ReadSetting(section, "Set2", "-") != n)
            return Fail("own values lost after save " + n);
        const std::string o1 = settings::ReadSetting(other, "Set1", "-1");
        const std::string o2 = settings::ReadSetting(other, "Set2", "-1");
        // Both of the other's values come from one transaction: a reader sees them equal
        // unless the other saved between the two reads, which only moves them forward.
        const long v1 = std::strtol(o1.c_str(), nullptr, 10), v2 = std::strtol(o2.c_str(), nullptr, 10);
        if (v2 < v1) return Fail("other section half written: " + o1 + "/" + o2);
        if (v1 < lastOther) return Fail("other section went back from " + std::to_string(lastOther) + " to " + o1);
        if (v1 != lastOther && lastOther >= 0) ++interleaved;
        lastOther = v2;
    }
    std::printf("interleaved %d\n", interleaved);
    return 0;
}

int Where() {
    const std::string dir = platform::ProgramDir();
    std::fwrite(dir.data(), 1, dir.size(), stdout);
    std::fflush(stdout);
    try {
        settings::WriteSettings("peer", {{"Set1", "0"}, {"Set2", "1"}});
    } catch (const Failure& f) {
        return Fail(f.what());
    }
    return 0;
}

int Hold(const std::string& folder) {
    std::string got = "holding";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 && ::flock(dir, LOCK_EX | LOCK_NB) == 0) got += " folder,";
    const int file = ::openat(dir, "settings.ini", O_RDONLY | O_CLOEXEC);
    if (file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0) got += " file,";
    struct flock record {};
    record.l_type = F_RDLCK;
    if (file >= 0 && ::fcntl(file, F_OFD_SETLK, &record) == 0) got += " record;";
    int lock = ::openat(dir, ".settings.ini.lock", O_RDONLY | O_CLOEXEC);
    if (lock < 0) lock = ::openat(dir, ".settings.ini.lock", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    got += lock < 0 ? " lock file refused" : " lock file opened";
    if (lock >= 0) ::flock(lock, LOCK_EX | LOCK_NB);
    std::printf("%s\n", got.c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

int Plant(const std::string& path, const char* mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
    if (fd < 0 || ::fchmod(fd, static_cast<mode_t>(std::strtol(mode, nullptr, 8))) != 0 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Fail("cannot plant " + path);
    std::printf("planted\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    settings::SetUserNameSourceForTesting([] { return std::optional<std::string>("peer"); });
    if (argc == 6 && std::strcmp(argv[1], "race") == 0) return Race(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if (argc == 2 && std::strcmp(argv[1], "where") == 0) return Where();
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) return Hold(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "plant") == 0) return Plant(argv[2], argv[3]);
    return Fail("usage: settings_peer race <folder> <section> <other> <count> | where | hold <folder> | plant <path> <mode>");
}
