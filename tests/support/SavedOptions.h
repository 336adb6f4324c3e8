#pragma once
// What the settings window's OK leaves in settings.ini, built from the options' own keys
// and defaults: a test that sets one option keeps its meaning when options are added.
#include <QByteArray>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "settings/SettingsStore.h"

namespace saved {

using Value = std::pair<settings::Option, const char*>;

// The lines of every option the window saves, in its order: `values` where given, the
// option's default elsewhere; `skip` leaves out the options a test has written itself.
inline QByteArray OptionLines(std::initializer_list<Value> values, const QByteArray& eol = "\n",
                              std::initializer_list<settings::Option> skip = {}) {
    QByteArray lines;
    for (const settings::Option& o : settings::kOptions) {
        bool skipped = false;
        for (const settings::Option& s : skip) skipped = skipped || std::strcmp(s.key, o.key) == 0;
        if (skipped) continue;
        const char* value = o.def;
        for (const auto& [option, v] : values)
            if (std::strcmp(option.key, o.key) == 0) value = v;
        lines += QByteArray(o.key) + '=' + value + eol;
    }
    return lines;
}

// A section as OK writes it into a file that lacks it.
inline QByteArray Section(const QByteArray& name, std::initializer_list<Value> values, const QByteArray& eol = "\n") {
    return '[' + name + ']' + eol + OptionLines(values, eol);
}

}  // namespace saved
