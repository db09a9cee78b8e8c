// Window shapes in FIR layout against an independent double-precision evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "orvel_test_support.h"

namespace {

// Positions are evaluated in double with this constant, so errors of the expected values stay far
// below the float tolerances used here.
const double kPi = 3.14159265358979323846;

// Sums c[k] * cos(2 * pi * k * x), the first coefficient being the constant term. With x = 0 at
// the centre each term is added with a plus sign. At x = 0 the result is the plain sum of the
// coefficients; at x = -1/2 the cosines alternate in sign, so {0.54, 0.46} gives 0.08 there.
double cosSum(double x, std::initializer_list<double> coefficients)
{
    double sum = 0.0;
    int harmonic = 0;
    for (double c : coefficients)
        sum += c * std::cos(2.0 * kPi * harmonic++ * x);
    return sum;
}

struct Shape {
    orvel_firwin win;
    const char* name;
    std::function<double(double)> w;  // the shape at position x in [-1/2, 1/2)
};

const std::vector<Shape>& shapes()
{
    // Built once, on the first call; later calls return the same table, so references to its rows
    // stay valid for the whole run.
    static const std::vector<Shape> all = {
        {ORVEL_HANN, "hann", [](double x) { return cosSum(x, {0.5, 0.5}); }},
        {ORVEL_SQRTHANN, "sqrthann", [](double x) { return std::sqrt(cosSum(x, {0.5, 0.5})); }},
        {ORVEL_HAMMING, "hamming", [](double x) { return cosSum(x, {0.54, 0.46}); }},
        {ORVEL_NUTTALL01, "nuttall01", [](double x) { return cosSum(x, {0.53836, 0.46164}); }},
        {ORVEL_SQUARE, "square", [](double x) { return std::fabs(x) < 0.5 ? 1.0 : 0.0; }},
        {ORVEL_TRIA, "tria", [](double x) { return 1.0 - 2.0 * std::fabs(x); }},
        {ORVEL_SQRTTRIA, "sqrttria", [](double x) { return std::sqrt(1.0 - 2.0 * std::fabs(x)); }},
        {ORVEL_BLACKMAN, "blackman", [](double x) { return cosSum(x, {0.42, 0.5, 0.08}); }},
        {ORVEL_BLACKMAN2, "blackman2",
         [](double x) { return cosSum(x, {7938.0 / 18608, 9240.0 / 18608, 1430.0 / 18608}); }},
        {ORVEL_NUTTALL, "nuttall", [](double x) { return cosSum(x, {0.355768, 0.487396, 0.144232, 0.012604}); }},
        {ORVEL_ITERSINE, "itersine",
         [](double x) { return std::sin(kPi / 2 * std::pow(std::cos(kPi * x), 2)); }},
        {ORVEL_NUTTALL20, "nuttall20", [](double x) { return cosSum(x, {3.0 / 8, 4.0 / 8, 1.0 / 8}); }},
        {ORVEL_NUTTALL11, "nuttall11", [](double x) { return cosSum(x, {0.40897, 0.5, 0.09103}); }},
        {ORVEL_NUTTALL02, "nuttall02", [](double x) { return cosSum(x, {0.4243801, 0.4973406, 0.0782793}); }},
        {ORVEL_NUTTALL30, "nuttall30",
         [](double x) { return cosSum(x, {10.0 / 32, 15.0 / 32, 6.0 / 32, 1.0 / 32}); }},
        {ORVEL_NUTTALL21, "nuttall21", [](double x) { return cosSum(x, {0.338946, 0.481973, 0.161054, 0.018027}); }},
        {ORVEL_NUTTALL03, "nuttall03",
         [](double x) { return cosSum(x, {0.3635819, 0.4891775, 0.1365995, 0.0106411}); }},
        {ORVEL_TRUNCGAUSS01, "truncgauss01", [](double x) { return std::pow(0.01, 4.0 * x * x); }},
        {ORVEL_TRUNCGAUSS005, "truncgauss005", [](double x) { return std::pow(0.005, 4.0 * x * x); }},
    };
    return all;
}

// Position of index i in the FIR layout: centre and right half first, left half at the end.
double position(int i, int gl)
{
    // Rounding up counts the centre as part of the first half. For gl = 5, half is 3 and the
    // positions are 0, 1/5, 2/5, -2/5, -1/5; for gl = 4, half is 2 and index 2 lands on -1/2.
    const int half = (gl + 1) / 2;
    return i < half ? double(i) / gl : double(i - gl) / gl;
}

TEST(FirWindow, EveryShapeMatchesItsFormulaInFirLayout)
{
    // Guards the table itself: a row that is dropped would otherwise shrink the coverage without a
    // failure.
    ASSERT_EQ(shapes().size(), 19u);
    for (const auto& shape : shapes())
        for (int gl : {1, 2, 3, 4, 5, 1001, 4096}) {
            SCOPED_TRACE(std::string(shape.name) + " gl = " + std::to_string(gl));
            // No shape takes the value -7, so an index the call leaves unwritten fails the
            // comparison.
            std::vector<float> g(gl, -7.0f);
            ASSERT_EQ(orvel_firwin_s(shape.win, gl, g.data()), ORVEL_OK);
            // The centre has to be exactly 1, not merely near it.
            EXPECT_EQ(g[0], 1.0f);
            for (int i = 0; i < gl; ++i) {
                // The sample at the very edge of an even length is zero for every shape.
                const double expected = gl % 2 == 0 && i == gl / 2 ? 0.0 : shape.w(position(i, gl));
                ASSERT_NEAR(g[i], expected, 4e-7) << "index " << i;
            }
            // Index 0 has no mirror partner, so pairs start at 1; for an even gl, index gl / 2 is
            // compared with itself.
            for (int i = 1; i < gl; ++i)
                ASSERT_NEAR(g[i], g[gl - i], 2e-7) << "index " << i;
        }
}

// Asks for bit equality, which the tolerance of the general test would not show: the right half
// must equal the double formula rounded to float, and the left half must repeat those same floats.
TEST(FirWindow, HannOfTheEngineLengthIsExact)
{
    std::vector<float> g(4096);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HANN, 4096, g.data()), ORVEL_OK);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(g[i], float(0.5 + 0.5 * std::cos(2.0 * kPi * i / 4096.0))) << "index " << i;
    EXPECT_EQ(g[2048], 0.0f);
    for (int i = 2049; i < 4096; ++i)
        ASSERT_EQ(g[i], g[4096 - i]) << "index " << i;
}

// For length 6, index 3 sits at -1/2, where the Hamming formula would give 0.08 but 0 is required.
// Its neighbour, index 2, keeps the formula: 0.54 + 0.46 * cos(120 degrees) = 0.31. Length 5 has
// no sample at the edge, so indices 2 and 3 are an ordinary mirrored pair.
TEST(FirWindow, EdgeSamplesAreZeroedOnlyForEvenLengths)
{
    std::vector<float> even(6), odd(5);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HAMMING, 6, even.data()), ORVEL_OK);
    ASSERT_EQ(orvel_firwin_s(ORVEL_HAMMING, 5, odd.data()), ORVEL_OK);
    EXPECT_EQ(even[3], 0.0f);
    EXPECT_NEAR(even[2], 0.54 + 0.46 * std::cos(2.0 * kPi * 2 / 6), 1e-7);
    EXPECT_NEAR(odd[2], 0.54 + 0.46 * std::cos(2.0 * kPi * 2 / 5), 1e-7);
    EXPECT_NEAR(odd[3], odd[2], 1e-7);

    // The square window shows the zeroed edge alone: six samples hold one 0 at index 3, seven
    // samples are all 1.
    for (int gl : {6, 7}) {
        std::vector<float> square(gl);
        ASSERT_EQ(orvel_firwin_s(ORVEL_SQUARE, gl, square.data()), ORVEL_OK);
        for (int i = 0; i < gl; ++i)
            EXPECT_EQ(square[i], gl % 2 == 0 && i == gl / 2 ? 0.0f : 1.0f) << "gl " << gl << " index " << i;
    }
}

// Rows with several bad arguments pin the order of the checks: the null output is reported before
// the length, and the length before the window.
TEST(FirWindow, BadArgumentsAreReportedInOrderAndWriteNothing)
{
    struct Case {
        int win;
        int gl;
        bool nullOutput;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {19, 0, true, ORVEL_E_NULL_ARGUMENT, "g is a null-pointer."},
        {19, 0, false, ORVEL_E_BAD_LENGTH, "gl must be positive"},
        {ORVEL_HANN, -3, false, ORVEL_E_BAD_LENGTH, "gl must be positive"},
        {19, 4, false, ORVEL_E_UNKNOWN_OPTION, "Unknown window"},
        {-1, 4, false, ORVEL_E_UNKNOWN_OPTION, "Unknown window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " win " + std::to_string(c.win) + " gl " + std::to_string(c.gl));
        razuzidtest::ErrorCapture errors;
        // Four samples match the rows with gl = 4, and the fill of 3 shows up a write made before
        // the window is rejected.
        std::vector<float> g(4, 3.0f);
        EXPECT_EQ(orvel_firwin_s(static_cast<orvel_firwin>(c.win), c.gl, c.nullOutput ? nullptr : g.data()), c.code);
        EXPECT_EQ(errors.only().code, c.code);
        EXPECT_EQ(errors.only().function, "orvel_firwin_s");
        EXPECT_EQ(errors.only().message, c.message);
        EXPECT_EQ(g, std::vector<float>(4, 3.0f));
    }
}

}  // namespace
