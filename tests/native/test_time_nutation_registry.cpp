// The process-wide nutation registry under concurrent registration and
// evaluation, and NutationEpochCache, which Python reaches only through its size.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "time_orientation/nutation.hpp"
#include "time_orientation/nutation_thread_cache.hpp"

namespace orvix::native {
namespace {

// Exercises the process-wide nutation table registry and the two epoch caches in front of it.
// Registration replaces the tables for the whole process, so each test that evaluates the series
// first calls register_sample. The one test that needs no tables runs in a forked child and is
// skipped once any tables are registered. NutationThreadCache is checked alone for exact-key
// lookups, while NutationEpochCache results are compared with evaluate_nutation_series.
constexpr double kJ2000 = 2451545.0;

// Copies the multipliers in order and sets argument_count to how many were given; callers here
// pass at most fourteen.
NutationTerm term(double sin_uas, double cos_uas, std::vector<std::int32_t> multipliers) {
    NutationTerm row;
    row.sin_uas = sin_uas;
    row.cos_uas = cos_uas;
    row.argument_count = multipliers.size();
    for (std::size_t j = 0; j < multipliers.size(); ++j) {
        row.multipliers[j] = multipliers[j];
    }
    return row;
}

// A few dozen rows over all fourteen arguments, scaled so that two
// registrations give different values everywhere.
std::vector<NutationTerm> sample_table(double scale, std::size_t rows) {
    std::vector<NutationTerm> table;
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<std::int32_t> multipliers(14, 0);
        // Row i puts (i % 5) - 2 at argument i % 14 and adds 1 at (3i + 1) % 14, which is never
        // the same argument because their difference 2i + 1 is odd; for i = 4 that is +2 at
        // argument 4, +1 at 13, sin 1004 * scale and cos -5 * scale.
        multipliers[i % 14] = static_cast<std::int32_t>(i % 5) - 2;
        multipliers[(i * 3 + 1) % 14] += 1;
        table.push_back(term(scale * (1000.0 + i), scale * (0.5 * i - 7.0), multipliers));
    }
    return table;
}

void register_sample(double scale) {
    // Longitude gets 40 rows of scale and obliquity 30 rows of -scale, with j=0 counts 35 and 30
    // that fit their tables; scales 1.0 and 2.0 give the two tables the tests tell apart.
    set_nutation_2000a_tables(sample_table(scale, 40), sample_table(-scale, 30), 35, 30);
}

// An accepted call really registers the tables, replacing the process-wide ones.
std::string validation_message(std::vector<NutationTerm> longitude, std::vector<NutationTerm> obliquity,
                               std::size_t longitude_j0, std::size_t obliquity_j0) {
    try {
        set_nutation_2000a_tables(std::move(longitude), std::move(obliquity), longitude_j0, obliquity_j0);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "accepted";
}

TEST(NutationThreadCache, EmptyEntriesMatchNoRequest) {
    const NutationThreadCache cache;
    // Generation 0 is what a reader sees while the first tables are being
    // published; no epoch may be answered from the untouched entries then.
    for (double jd : {-1.0, 0.0, kJ2000, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(cache.find(jd, 0).has_value()) << jd;
    }
}

// Nine stores into eight entries evict the first epoch; a hit needs the exact epoch and
// generation, so generation 6, the next double below J2000 + 1 and a stored NaN epoch all miss.
TEST(NutationThreadCache, KeysOnEpochAndGenerationAndKeepsTheEightNewest) {
    NutationThreadCache cache;
    for (int i = 0; i < 9; ++i) {
        cache.store(kJ2000 + i, 5, {i * 1.0, -i * 1.0});
    }
    EXPECT_FALSE(cache.find(kJ2000, 5).has_value());  // the oldest, overwritten by the ninth
    for (int i = 1; i < 9; ++i) {
        ASSERT_TRUE(cache.find(kJ2000 + i, 5).has_value());
        EXPECT_EQ(*cache.find(kJ2000 + i, 5), std::make_pair(i * 1.0, -i * 1.0));
    }
    EXPECT_FALSE(cache.find(kJ2000 + 1, 6).has_value());
    EXPECT_FALSE(cache.find(std::nextafter(kJ2000 + 1, 0.0), 5).has_value());
    cache.store(std::numeric_limits<double>::quiet_NaN(), 5, {1.0, 1.0});
    EXPECT_FALSE(cache.find(std::numeric_limits<double>::quiet_NaN(), 5).has_value());
}

TEST(NutationRegistry, ValidatesArgumentCounts) {
    NutationTerm none = term(1.0, 0.0, {1});
    none.argument_count = 0;
    NutationTerm too_many = term(1.0, 0.0, {1});
    too_many.argument_count = 15;
    const std::vector<NutationTerm> good{term(1.0, 0.0, {1})};
    EXPECT_EQ(validation_message({none}, good, 1, 1), "longitude term has invalid argument count");
    EXPECT_EQ(validation_message(good, {too_many}, 1, 1), "obliquity term has invalid argument count");
    EXPECT_EQ(validation_message(good, {}, 1, 0), "obliquity nutation table is empty");
    EXPECT_EQ(validation_message(good, good, 2, 1), "longitude j=0 count exceeds table size");
    EXPECT_EQ(validation_message(good, good, 1, 1), "accepted");
}

TEST(NutationRegistry, ConcurrentReadersSeeOneTableAndNeverAStaleOne) {
    register_sample(1.0);
    const std::vector<double> epochs{kJ2000, kJ2000 + 0.25, kJ2000 - 1000.0, kJ2000 + 36525.0};
    std::vector<std::pair<double, double>> first;
    std::vector<std::pair<double, double>> second;
    for (double jd : epochs) {
        first.push_back(evaluate_nutation_series(jd));
    }
    register_sample(2.0);
    for (double jd : epochs) {
        second.push_back(evaluate_nutation_series(jd));
    }

    // mixed counts values matching neither reference table, as a reader combining two
    // registrations would get; stale counts final-pass values that still differ from the second
    // table.
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<int> stale{0};
    std::vector<std::thread> readers;
    for (int k = 0; k < 4; ++k) {
        readers.emplace_back([&, k] {
            std::size_t i = static_cast<std::size_t>(k);
            while (!stop.load()) {
                const std::size_t e = i++ % epochs.size();
                const std::pair<double, double> value = evaluate_nutation_series(epochs[e]);
                if (value != first[e] && value != second[e]) {
                    mixed.fetch_add(1);
                }
            }
            // The writer finished with the second table.
            for (std::size_t e = 0; e < epochs.size(); ++e) {
                if (evaluate_nutation_series(epochs[e]) != second[e]) {
                    stale.fetch_add(1);
                }
            }
        });
    }
    // Even rounds register scale 1.0 and odd rounds 2.0; round 1999 is the last, so the second
    // table stays registered.
    for (int round = 0; round < 2000; ++round) {
        register_sample(round % 2 == 0 ? 1.0 : 2.0);
    }
    // Stored after the last registration, so a reader that loads true is ordered after it and its
    // final pass must see the second table.
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(stale.load(), 0);
}

// Runs body in a forked child and returns its exit code. Callers skip when
// this process has registered tables already (the whole binary run in one
// process rather than one process per test), since the child inherits them.
int run_in_unregistered_child(int (*body)()) {
    // _exit ends the child without the parent's exit handlers or gtest reporting; a child that did
    // not exit normally maps to 100, which no body here returns.
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Returns 0 when get throws the expected message and adds nothing, 2 when the message differs or
// an entry was added, and 3 when get does not throw.
int unregistered_cache_request() {
    NutationEpochCache cache;
    try {
        cache.get(kJ2000);
    } catch (const std::runtime_error& error) {
        const bool message_ok = std::string(error.what()) == "Native IERS 2000_R06 nutation tables are not registered";
        return message_ok && cache.size() == 0 ? 0 : 2;
    }
    return 3;
}

TEST(NutationEpochCache, WithoutTablesRequestsFailAndAddNothing) {
    if (nutation_2000r06_series_ready()) {
        GTEST_SKIP() << "tables already registered in this process";
    }
    EXPECT_EQ(run_in_unregistered_child(unregistered_cache_request), 0);
}

TEST(NutationEpochCache, CountsDistinctExactEpochs) {
    register_sample(1.0);
    NutationEpochCache cache;
    EXPECT_EQ(cache.size(), 0u);
    // J2000 + 1 is asked twice, giving three entries; the next double above J2000 makes a fourth,
    // since only exact equality is a hit.
    for (double jd : {kJ2000, kJ2000 + 1.0, kJ2000 + 2.0, kJ2000 + 1.0}) {
        EXPECT_EQ(cache.get(jd), evaluate_nutation_series(jd));
    }
    EXPECT_EQ(cache.size(), 3u);
    cache.get(std::nextafter(kJ2000, 1e300));
    EXPECT_EQ(cache.size(), 4u);
}

TEST(NutationEpochCache, KeepsTheFirstValueAcrossRegistrations) {
    register_sample(1.0);
    NutationEpochCache cache;
    const std::pair<double, double> old_value = cache.get(kJ2000 + 10.0);
    // The series now gives a new value at this epoch, but this cache does not key on generation
    // and keeps returning the first one.
    register_sample(2.0);
    EXPECT_NE(evaluate_nutation_series(kJ2000 + 10.0), old_value);
    EXPECT_EQ(cache.get(kJ2000 + 10.0), old_value);
}

TEST(NutationEpochCache, NonFiniteEpochsAreComputedButNotStored) {
    register_sample(1.0);
    NutationEpochCache cache;
    for (int i = 0; i < 100; ++i) {
        const std::pair<double, double> value = cache.get(std::numeric_limits<double>::quiet_NaN());
        EXPECT_TRUE(std::isnan(value.first) && std::isnan(value.second));
        cache.get(std::numeric_limits<double>::infinity());
    }
    EXPECT_EQ(cache.size(), 0u);
}

TEST(NutationEpochCache, SharedBetweenThreadsHoldsEachEpochOnce) {
    register_sample(1.0);
    NutationEpochCache cache;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int k = 0; k < 4; ++k) {
        // 4 threads times 200 requests over 50 epochs ask for each epoch 16 times, yet racing
        // first requests must store each epoch only once.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const double jd = kJ2000 + (i % 50);
                if (cache.get(jd) != evaluate_nutation_series(jd)) {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache.size(), 50u);
}

}  // namespace
}  // namespace orvix::native
