#include "time_orientation/nutation.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "numerics/conversions.hpp"
#include "numerics/epoch.hpp"
#include "time_orientation/nutation_thread_cache.hpp"

namespace orvix::native {

namespace {

constexpr double kMicroarcsecToRad = 4.84813681109536e-12;

// Registration-time layout of a series for fast evaluation. Rows of both
// tables that share a multiplier vector share one sine and cosine, and only
// the non-zero multipliers are summed: for finite fundamental arguments a
// zero multiplier adds exactly +0 or -0 to the argument, so the sums are
// bitwise those of the full rows. Non-finite arguments take the full rows.
struct ArgumentCombination {
    std::size_t nonzero_count = 0;
    std::array<std::uint8_t, kNutationArgumentCount> argument_index{};
    std::array<double, kNutationArgumentCount> multiplier{};
};

struct PlannedRow {
    std::uint32_t combination = 0;
    double sin_uas = 0.0;
    double cos_uas = 0.0;
};

struct PublishedNutation {
    NutationSeries series;
    std::vector<ArgumentCombination> combinations;
    std::vector<PlannedRow> longitude;
    std::vector<PlannedRow> obliquity;
};

// Readers load the generation before the pointer; the writer stores the
// pointer before it increments the generation. A cache entry is therefore
// never labelled with a generation newer than the tables it came from.
//
// The pointer is read and replaced with the shared_ptr atomic access
// functions, not std::atomic<std::shared_ptr>: GCC 12's specialisation
// releases its internal lock after a load with relaxed order, so a reader's
// copy of the pointer is not ordered before the next store's overwrite (a
// data race that ThreadSanitizer reports, and a compiler may act on).
std::shared_ptr<const PublishedNutation> registry;
std::atomic<std::uint64_t> registry_generation{0};

// One per thread: the recent results and the evaluation scratch, one sine
// and cosine per argument combination.
struct ThreadState {
    NutationThreadCache cache;
    std::vector<double> sines;
    std::vector<double> cosines;
};

thread_local ThreadState thread_state;

double reduce_two_pi(double angle_rad) {
    const double reduced = std::fmod(angle_rad, kTwoPi);
    return reduced < 0.0 ? reduced + kTwoPi : reduced;
}

// Fundamental arguments of the IERS Conventions 2003 in radians: the five
// Delaunay arguments unreduced, the planetary longitudes and p_A reduced to [0, 2 pi).
std::array<double, kNutationArgumentCount> fundamental_arguments(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    return {
        (485868.249036 + 1717915923.2178 * t + 31.8792 * t2 + 0.051635 * t3 - 0.0002447 * t4) * kArcsecondsToRadians,
        (1287104.793048 + 129596581.0481 * t - 0.5532 * t2 + 0.000136 * t3 - 0.00001149 * t4) * kArcsecondsToRadians,
        (335779.526232 + 1739527262.8478 * t - 12.7512 * t2 - 0.001037 * t3 + 0.00000417 * t4) * kArcsecondsToRadians,
        (1072260.703692 + 1602961601.209 * t - 6.3706 * t2 + 0.006593 * t3 - 0.00003169 * t4) * kArcsecondsToRadians,
        (450160.398036 - 6962890.5431 * t + 7.4722 * t2 + 0.007702 * t3 - 0.00005939 * t4) * kArcsecondsToRadians,
        reduce_two_pi(4.402608842 + 2608.7903141574 * t),
        reduce_two_pi(3.176146697 + 1021.3285546211 * t),
        reduce_two_pi(1.753470314 + 628.3075849991 * t),
        reduce_two_pi(6.203480913 + 334.06124267 * t),
        reduce_two_pi(0.599546497 + 52.9690962641 * t),
        reduce_two_pi(0.874016757 + 21.329910496 * t),
        reduce_two_pi(5.481293872 + 7.4781598567 * t),
        reduce_two_pi(5.311886287 + 3.8133035638 * t),
        reduce_two_pi((0.02438175 + 0.00000538691 * t) * t),
    };
}

// The series exactly as defined, row by row over every multiplier.
double sum_full_rows(const std::vector<NutationTerm>& rows, std::size_t j0_count,
                     const std::array<double, kNutationArgumentCount>& arguments, double t) {
    double sum = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NutationTerm& row = rows[i];
        double a = 0.0;
        for (std::size_t j = 0; j < row.argument_count; ++j) {
            a += static_cast<double>(row.multipliers[j]) * arguments[j];
        }
        double term = row.cos_uas * std::cos(a) + row.sin_uas * std::sin(a);
        if (i >= j0_count) {
            term = term * t;
        }
        sum += term;
    }
    return sum;
}

double sum_planned_rows(const std::vector<PlannedRow>& rows, std::size_t j0_count, const double* sines,
                        const double* cosines, double t) {
    double sum = 0.0;
    const std::size_t constant_rows = j0_count < rows.size() ? j0_count : rows.size();
    for (std::size_t i = 0; i < constant_rows; ++i) {
        const PlannedRow& row = rows[i];
        sum += row.cos_uas * cosines[row.combination] + row.sin_uas * sines[row.combination];
    }
    for (std::size_t i = constant_rows; i < rows.size(); ++i) {
        const PlannedRow& row = rows[i];
        sum += (row.cos_uas * cosines[row.combination] + row.sin_uas * sines[row.combination]) * t;
    }
    return sum;
}

std::pair<double, double> evaluate_published(const PublishedNutation& published, double t) {
    const std::array<double, kNutationArgumentCount> arguments = fundamental_arguments(t);
    bool finite = true;
    for (double argument : arguments) {
        finite = finite && std::isfinite(argument);
    }
    const NutationSeries& series = published.series;
    if (!finite) {
        return {sum_full_rows(series.longitude, series.longitude_j0_count, arguments, t) * kMicroarcsecToRad,
                sum_full_rows(series.obliquity, series.obliquity_j0_count, arguments, t) * kMicroarcsecToRad};
    }
    const std::size_t count = published.combinations.size();
    thread_state.sines.resize(count);
    thread_state.cosines.resize(count);
    double* sines = thread_state.sines.data();
    double* cosines = thread_state.cosines.data();
    for (std::size_t c = 0; c < count; ++c) {
        const ArgumentCombination& combination = published.combinations[c];
        double a = 0.0;
        for (std::size_t k = 0; k < combination.nonzero_count; ++k) {
            a += combination.multiplier[k] * arguments[combination.argument_index[k]];
        }
        sines[c] = std::sin(a);
        cosines[c] = std::cos(a);
    }
    return {sum_planned_rows(published.longitude, series.longitude_j0_count, sines, cosines, t) * kMicroarcsecToRad,
            sum_planned_rows(published.obliquity, series.obliquity_j0_count, sines, cosines, t) * kMicroarcsecToRad};
}

struct CombinationKey {
    std::size_t argument_count;
    std::array<std::int32_t, kNutationArgumentCount> multipliers;
    bool operator<(const CombinationKey& other) const {
        if (argument_count != other.argument_count) {
            return argument_count < other.argument_count;
        }
        return multipliers < other.multipliers;
    }
};

std::vector<PlannedRow> plan_rows(const std::vector<NutationTerm>& rows, std::map<CombinationKey, std::uint32_t>& index,
                                  std::vector<ArgumentCombination>& combinations) {
    std::vector<PlannedRow> planned;
    planned.reserve(rows.size());
    for (const NutationTerm& row : rows) {
        const CombinationKey key{row.argument_count, row.multipliers};
        auto found = index.find(key);
        if (found == index.end()) {
            ArgumentCombination combination;
            for (std::size_t j = 0; j < row.argument_count; ++j) {
                if (row.multipliers[j] != 0) {
                    combination.argument_index[combination.nonzero_count] = static_cast<std::uint8_t>(j);
                    combination.multiplier[combination.nonzero_count] = static_cast<double>(row.multipliers[j]);
                    ++combination.nonzero_count;
                }
            }
            found = index.emplace(key, static_cast<std::uint32_t>(combinations.size())).first;
            combinations.push_back(combination);
        }
        planned.push_back({found->second, row.sin_uas, row.cos_uas});
    }
    return planned;
}

}  // namespace

void validate_nutation_table(const std::vector<NutationTerm>& table, std::size_t j0_count, const char* table_name) {
    const std::string name(table_name);
    if (table.empty()) {
        throw std::invalid_argument(name + " nutation table is empty");
    }
    if (j0_count > table.size()) {
        throw std::invalid_argument(name + " j=0 count exceeds table size");
    }
    for (const NutationTerm& row : table) {
        if (row.argument_count < 1 || row.argument_count > kNutationArgumentCount) {
            throw std::invalid_argument(name + " term has invalid argument count");
        }
    }
}

void set_nutation_2000a_tables(std::vector<NutationTerm> longitude, std::vector<NutationTerm> obliquity,
                               std::size_t longitude_j0_count, std::size_t obliquity_j0_count) {
    validate_nutation_table(longitude, longitude_j0_count, "longitude");
    validate_nutation_table(obliquity, obliquity_j0_count, "obliquity");
    auto published = std::make_shared<PublishedNutation>();
    std::map<CombinationKey, std::uint32_t> index;
    published->longitude = plan_rows(longitude, index, published->combinations);
    published->obliquity = plan_rows(obliquity, index, published->combinations);
    published->series = NutationSeries{std::move(longitude), std::move(obliquity), longitude_j0_count,
                                       obliquity_j0_count};
    std::atomic_store(&registry, std::shared_ptr<const PublishedNutation>(std::move(published)));
    registry_generation.fetch_add(1);
}

bool nutation_2000r06_series_ready() { return static_cast<bool>(std::atomic_load(&registry)); }

std::pair<double, double> evaluate_nutation_series(double jd_tt) {
    const std::uint64_t generation = registry_generation.load();
    const std::shared_ptr<const PublishedNutation> published = std::atomic_load(&registry);
    if (!published) {
        throw std::runtime_error("Native IERS 2000_R06 nutation tables are not registered");
    }
    NutationThreadCache& cache = thread_state.cache;
    if (const auto cached = cache.find(jd_tt, generation)) {
        return *cached;
    }
    const double t = (jd_tt - kJ2000Jd) / kDaysPerJulianCentury;
    const std::pair<double, double> result = evaluate_published(*published, t);
    cache.store(jd_tt, generation, result);
    return result;
}

NutationEpochCache::NutationEpochCache() : entries_(8) { entries_.max_load_factor(1.0f); }

std::pair<double, double> NutationEpochCache::get(double jd_tt) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(jd_tt);
        if (found != entries_.end()) {
            return found->second;
        }
    }
    const std::pair<double, double> computed = evaluate_nutation_series(jd_tt);
    // NaN never equals a stored key and would add one entry per call.
    if (!std::isfinite(jd_tt)) {
        return computed;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.emplace(jd_tt, computed).first->second;
}

std::size_t NutationEpochCache::size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

}  // namespace orvix::native
