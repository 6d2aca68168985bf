// Number and token readers of the LSK parser, and the leap-second store under
// concurrent loading and conversion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "time_orientation/lsk.hpp"

namespace orvix::native {
namespace {

struct NumberCase {
    const char* text;
    double expected;
};

// The cases show the reader skipping leading spaces and tabs, taking a sign and a bare leading or
// trailing point, and stopping at the first character that cannot continue a number, e.g. "1.5abc"
// gives 1.5 and "1e5 2" gives 1e5.
TEST(LskNumbers, ReadTheLongestDecimalPrefixLikeTheStandardConversion) {
    const NumberCase cases[] = {
        {"1.657E-3", 0.001657}, {"  32.184", 32.184},  {"\t+32.184", 32.184}, {"-.5", -0.5},
        {"5.", 5.0},            {"1.5abc", 1.5},       {"10,", 10.0},         {"6.239996E0)", 6.239996},
        {"1e5 2", 1e5},         {"-0", -0.0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(parse_leading_double(c.text), c.expected) << c.text;
    }
    // "inf" is read as infinity, as strtod reads it.
    EXPECT_TRUE(std::isinf(parse_leading_double("inf")));
}

TEST(LskNumbers, RefuseTextsWithoutANumber) {
    // Only one sign is taken, an exponent needs a mantissa in front of it, and a comma is not
    // skipped.
    for (const char* text : {"", "   ", "abc", "+-1", "++1", "E5", ",5"}) {
        EXPECT_THROW(parse_leading_double(text), std::invalid_argument) << text;
    }
    // Overflow is reported as out_of_range, which is kept apart from the invalid_argument used for
    // text with no number.
    EXPECT_THROW(parse_leading_double("1e999"), std::out_of_range);
}

TEST(LskNumbers, FortranExponentsBecomeC) {
    // Both D and d become an upper-case E, so the C reader can then parse the Fortran-style
    // exponent.
    EXPECT_EQ(fortran_exponent_to_c("1.657D-3"), "1.657E-3");
    EXPECT_EQ(fortran_exponent_to_c("1.671d-2"), "1.671E-2");
    EXPECT_EQ(parse_leading_double(fortran_exponent_to_c("1.99096871D-7")), 1.99096871e-7);
}

TEST(LskTokens, TrimOnlySpaceTabAndLineEnds) {
    EXPECT_EQ(trim_whitespace(" \t\r\n DELTET/K = 1 \r\n"), "DELTET/K = 1");
    // \v and \f are kept, so only space, tab, CR and LF are trimmed.
    EXPECT_EQ(trim_whitespace("\v x \f"), "\v x \f");
    // A string made only of whitespace trims to empty.
    EXPECT_EQ(trim_whitespace(" \t "), "");
}

TEST(LskTokens, MonthsAreUpperCaseThreeLetterNames) {
    const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(naif_month_from_token(months[i]), i + 1);
    }
    // The match is exact and case-sensitive, so mixed case, full names and numbers are refused.
    for (const char* bad : {"Jan", "jan", "JANUARY", "", "13"}) {
        EXPECT_THROW(naif_month_from_token(bad), std::runtime_error) << bad;
    }
}

TEST(LskTokens, DatesAreJulianDaysAtMidnight) {
    // Julian days start at noon, so a date at midnight ends in .5; 2016 DEC 31 is one day before
    // 2017 JAN 1.
    EXPECT_EQ(parse_naif_date_token("@1972-JAN-1"), 2441317.5);
    EXPECT_EQ(parse_naif_date_token("@2017-JAN-1"), 2457754.5);
    // Spaces around the month token are tolerated.
    EXPECT_EQ(parse_naif_date_token("@2016- DEC -31"), 2457753.5);
    std::vector<DeltaAtEntry> table;
    parse_delta_at_row("  37,   @2017-JAN-1  ", table);
    // A blank row adds nothing to the table.
    parse_delta_at_row("   ", table);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].jd_utc, 2457754.5);
    EXPECT_EQ(table[0].delta_at, 37.0);
}

class LskStore : public ::testing::Test {
protected:
    std::filesystem::path directory_;

    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's directories.
        directory_ = std::filesystem::temp_directory_path() /
                     ("orvix_lsk_" + std::to_string(::getpid()) + "_" + test->name());
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string write_kernel(const std::string& name, const std::string& delta_t_a) {
        const std::filesystem::path path = directory_ / name;
        // The kernel gives no DELTET/K; the parsed state still holds k = 0.001657.
        std::ofstream(path) << "\\begindata\nDELTET/DELTA_T_A = " << delta_t_a
                            << "\nDELTET/DELTA_AT = ( 10, @1972-JAN-1\n 32, @1999-JAN-1 )\n";
        return path.string();
    }
};

TEST_F(LskStore, ConversionsDuringReloadsSeeOneWholeKernel) {
    const std::string first = write_kernel("first.tls", "32.184");
    const std::string second = write_kernel("second.tls", "40.0");
    load_naif_lsk(first);
    const double first_et = jd_utc_to_et_seconds_past_j2000(2451545.0);
    load_naif_lsk(second);
    const double second_et = jd_utc_to_et_seconds_past_j2000(2451545.0);
    // The two kernels differ only in DELTA_T_A, so their ET at the same UTC must differ.
    ASSERT_NE(first_et, second_et);

    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    // Three readers count every ET that matches neither kernel; any such value would mean a
    // conversion saw a partly replaced state.
    for (int k = 0; k < 3; ++k) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const double et = jd_utc_to_et_seconds_past_j2000(2451545.0);
                if (et != first_et && et != second_et) {
                    mixed.fetch_add(1);
                }
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        // Round 199 is odd and loads second, so the final conversion must give second_et.
        load_naif_lsk(round % 2 == 0 ? first : second);
    }
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(jd_utc_to_et_seconds_past_j2000(2451545.0), second_et);
}

TEST_F(LskStore, ParsedStateHoldsTheKernelAndItsPath) {
    const std::string path = write_kernel("state.tls", "33.0D0");
    const NativeLskState state = parse_naif_lsk(path);
    EXPECT_TRUE(state.loaded);
    EXPECT_EQ(state.source_path, path);
    EXPECT_EQ(state.delta_t_a, 33.0);
    EXPECT_EQ(state.k, 0.001657);
    ASSERT_EQ(state.delta_at.size(), 2u);
    // 2451179.5 is midnight on 1999 JAN 1, the date in the kernel's second row.
    EXPECT_EQ(state.delta_at[1].jd_utc, 2451179.5);
    EXPECT_EQ(state.delta_at[1].delta_at, 32.0);
}

}  // namespace
}  // namespace orvix::native
