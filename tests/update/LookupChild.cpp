// A name lookup that never gets an answer, made real: run as
//   unshare -rnm lookup_child <resolv.conf naming 127.0.0.1> <connect-ms>
// it brings up the loopback of its own network, puts the given resolv.conf in place,
// keeps a name server on 127.0.0.1:53 that reads queries and never answers, fetches a
// version document from a name no file knows and prints the failure's text.
// With a third argument the fetch runs in an application's main loop that ends after
// that many ms while the lookup still waits; it prints what the fetch gave and how long
// after the end it gave it.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/Failure.h"
#include "platform/HttpClient.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) return 3;
    ifr.ifr_flags |= IFF_UP;
    if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) return 4;
    if (::mount(argv[1], "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return 5;
    sockaddr_in dns{};
    dns.sin_family = AF_INET;
    dns.sin_port = htons(53);
    dns.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&dns), sizeof dns) != 0) return 6;  // silent

    platform::HttpTimeouts timeouts = platform::kDocumentTimeouts;
    timeouts.connect = std::chrono::milliseconds(std::atoi(argv[2]));
    auto fetch = [&] {
        try {
            platform::HttpGet("http://update.drovix.test/nv.htm", platform::kVersionDocumentCap, timeouts);
            return std::string("no failure");
        } catch (const Failure& f) {
            return std::string(f.what());
        } catch (const platform::ProgramEnding& e) {
            return std::string(e.what());
        }
    };
    if (argc == 3) {
        std::printf("%s\n", fetch().c_str());
        return 0;
    }
    QCoreApplication app(argc, argv);
    QElapsedTimer sinceEnd;
    std::string outcome;
    QTimer::singleShot(0, [&] { outcome = fetch(); });
    QTimer::singleShot(std::atoi(argv[3]), [&] {
        sinceEnd.start();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    std::printf("%s\n%lld\n", outcome.c_str(), static_cast<long long>(sinceEnd.elapsed()));
    return 0;
}
