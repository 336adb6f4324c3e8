// Fuzz entry for the settings store: the bytes are the settings file as a user or a
// damaged disk may have left it. Whatever they are, reading gives a defined value,
// a write lands where the next read finds it, and it disturbs no other key.
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ProgramDir.h"
#include "settings/SettingsStore.h"

namespace {

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

// A static object, so the folder is removed again when the program ends.
const QString& ProgramDirectory() {
    static QTemporaryDir dir;
    static const QString path = [] {
        Expect(dir.isValid(), "no temporary directory");
        platform::SetProgramDirForTesting(dir.path().toStdString() + "/");
        settings::SetUserNameSourceForTesting([] { return std::optional<std::string>("student"); });
        return dir.path();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile f(ProgramDirectory() + "/settings.ini");
    Expect(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot place the input");
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();

    // The first byte picks how the names are spelled, as hand-edited files vary them.
    const bool upper = size > 0 && (data[0] & 1);
    const std::string section = upper ? "STUDENT" : "student";
    const std::string key = upper ? "SET1" : "Set1";
    const std::string set2 = settings::ReadSetting(section, "Set2", "<none>");
    const std::string other = settings::ReadSetting("other", "Set1", "<none>");
    (void)settings::ReadSetting(section, key, "1");

    for (const char* value : {"0", "1"}) {
        settings::WriteSetting(section, key, value);
        Expect(settings::ReadSetting("Student", "set1", "<none>") == value, "written value not read back");
        Expect(settings::ReadSetting(section, "Set2", "<none>") == set2, "another key changed");
        Expect(settings::ReadSetting("other", "Set1", "<none>") == other, "another section changed");
    }
    return 0;
}
