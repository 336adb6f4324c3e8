#pragma once
// Scopes for the program's test hooks. Each sets its hook for the life of the object and
// gives the program its own behaviour back when it goes, also when a failed assertion
// returns from the test early, so no hook outlives the test that set it.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "about/MessageDialog.h"
#include "about/UpdateCheck.h"
#include "app/ErrorBox.h"
#include "platform/ConnectionTest.h"
#include "platform/ProgramDir.h"
#include "platform/Shell.h"
#include "settings/SettingsStore.h"

template <typename Setter>
struct HookArgument;
template <typename Arg>
struct HookArgument<void (*)(Arg)> {
    using type = std::decay_t<Arg>;
};

// Every hook takes its empty value (an empty function, string or nullopt) as "none".
template <auto Set>
class HookScope {
public:
    using Value = typename HookArgument<decltype(Set)>::type;
    explicit HookScope(Value value) { Set(std::move(value)); }
    ~HookScope() { Set(Value{}); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
    // Another value for the rest of the scope.
    void set(Value value) { Set(std::move(value)); }
};

using ProgramDirScope = HookScope<&platform::SetProgramDirForTesting>;
using OnlineCheckScope = HookScope<&platform::SetOnlineCheckForTesting>;
using WebOpenerScope = HookScope<&platform::SetWebOpenerForTesting>;
using ErrorBoxHookScope = HookScope<&app::SetErrorBoxHookForTesting>;
using UserNameScope = HookScope<&settings::SetUserNameSourceForTesting>;
using MessageDialogHookScope = HookScope<&about::SetMessageDialogHookForTesting>;
using UpdateServicesScope = HookScope<&about::SetDefaultUpdateServicesForTesting>;

// The login name the settings are stored under, fixed to `name`.
inline std::function<std::optional<std::string>()> FixedUserName(std::string name) {
    return [name] { return std::optional<std::string>(name); };
}
