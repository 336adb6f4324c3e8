#include "platform/ConnectionTest.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace platform {
namespace {
std::function<bool()>& Override() {
    static std::function<bool()> check;
    return check;
}

bool AnyInterfaceUp() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool online = false;
    for (const ifaddrs* it = list; it && !online; it = it->ifa_next) {
        if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP)) continue;
        const int family = it->ifa_addr->sa_family;
        online = family == AF_INET || family == AF_INET6;
    }
    ::freeifaddrs(list);
    return online;
}
}  // namespace

bool IsOnline() { return Override() ? Override()() : AnyInterfaceUp(); }

void SetOnlineCheckForTesting(std::function<bool()> check) { Override() = std::move(check); }

}  // namespace platform
