#pragma once
// Medians and the ratio table the window benchmarks print.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct RatioRow {
    std::string name;
    const char* unit;
    double goal;  // the ratio player / reference may be at most this
    std::vector<double> player, reference;
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline void PrintHeader() {
    std::printf("| %-44s | %14s | %14s | %6s | %6s | %6s | %-11s |\n", "measure", "player", "reference", "ratio",
                "min", "max", "goal");
    std::printf("|%s|----------------|----------------|--------|--------|--------|-------------|\n",
                std::string(46, '-').c_str());
}

// Ratios are taken round by round (the two subjects of one round ran side by side or one
// right after the other), then their median.
inline void PrintRow(const RatioRow& r) {
    std::vector<double> ratios;
    for (size_t i = 0; i < r.player.size() && i < r.reference.size(); ++i)
        if (r.reference[i] > 0) ratios.push_back(r.player[i] / r.reference[i]);
    if (ratios.empty()) {
        std::printf("| %-44s | no data |\n", r.name.c_str());
        return;
    }
    const auto [mn, mx] = std::minmax_element(ratios.begin(), ratios.end());
    const double m = Median(ratios);
    std::printf("| %-44s | %9.2f %-4s | %9.2f %-4s | %6.2f | %6.2f | %6.2f | <= %.2f %-4s|\n", r.name.c_str(),
                Median(r.player), r.unit, Median(r.reference), r.unit, m, *mn, *mx, r.goal, m <= r.goal ? "met" : "MISS");
    std::fflush(stdout);
}
