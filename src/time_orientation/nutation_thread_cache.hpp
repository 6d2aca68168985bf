// The per-thread memo of the most recent nutation results, keyed by exact
// epoch and registry generation. Each thread owns one; it takes no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace orvix::native {

class NutationThreadCache {
public:
    static constexpr std::size_t kEntryCount = 8;

    // The stored (dpsi, deps) of (jd_tt, generation), searched in slot order.
    std::optional<std::pair<double, double>> find(double jd_tt, std::uint64_t generation) const {
        for (const Entry& entry : entries_) {
            if (entry.jd_tt == jd_tt && entry.generation == generation) {
                return std::pair<double, double>{entry.dpsi, entry.deps};
            }
        }
        return std::nullopt;
    }

    // Overwrites the oldest entry.
    void store(double jd_tt, std::uint64_t generation, std::pair<double, double> nutation) {
        entries_[next_slot_] = {jd_tt, generation, nutation.first, nutation.second};
        next_slot_ = (next_slot_ + 1) % kEntryCount;
    }

private:
    struct Entry {
        double jd_tt;
        std::uint64_t generation;
        double dpsi;
        double deps;
    };

    // Empty entries hold a NaN epoch, which no request matches. A placeholder
    // such as (-1.0, generation 0) would answer a request for JD -1.0 read at
    // generation 0, while the first registration is being published, with (0, 0).
    static constexpr Entry kEmpty{std::numeric_limits<double>::quiet_NaN(), 0, 0.0, 0.0};

    std::array<Entry, kEntryCount> entries_{kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
    std::size_t next_slot_ = 0;
};

}  // namespace orvix::native
