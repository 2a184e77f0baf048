/*
 * Pins down the behaviour of mat_double: resizing, copying, product, inverse, determinant and the
 * text of its errors. Make builds a matrix from nested lists, ExpectNear compares two of them
 * element by element, and ErrorText turns a thrown matrix_error into a string. Several tests also
 * check that an operand is unchanged afterwards.
 */
#include "matrix/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

mat_double Make(std::initializer_list<std::initializer_list<double>> Rows)
{
    mat_double m;
    // The first row sets the number of columns, so at least one row is needed and the others
    // should be as long. A longer one throws, since element access checks its range.
    m.SetSize(Rows.size(), Rows.begin()->size());
    std::size_t r = 0;
    for (const auto& Row : Rows) {
        std::size_t c = 0;
        for (double v : Row)
            m(r, c++) = v;
        ++r;
    }
    return m;
}

// A Tolerance of 0 asks for exact equality. The size checks come first because reading outside
// either matrix would throw; when they fail they leave this helper only, and the calling test goes
// on.
void ExpectNear(const mat_double& Expected, const mat_double& Actual, double Tolerance)
{
    ASSERT_EQ(Expected.RowNo(), Actual.RowNo());
    ASSERT_EQ(Expected.ColNo(), Actual.ColNo());
    for (std::size_t r = 0; r < Expected.RowNo(); ++r)
        for (std::size_t c = 0; c < Expected.ColNo(); ++c)
            EXPECT_NEAR(Expected(r, c), Actual(r, c), Tolerance) << "at (" << r << ", " << c << ")";
}

// Returns a copy of the text, since the exception is gone once the handler ends. Other exception
// types pass through and fail the test.
template <class F>
std::string ErrorText(F&& Operation)
{
    try {
        Operation();
    } catch (const math::matrix_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(Matrix, DefaultIsSixBySixAndResizeKeepsOverlapZeroesTheRest)
{
    mat_double m;
    EXPECT_EQ(6u, m.RowNo());
    EXPECT_EQ(6u, m.ColNo());

    m.SetSize(2, 2);
    m(0, 0) = 1;
    m(0, 1) = 2;
    m(1, 0) = 3;
    m(1, 1) = 4;
    m.SetSize(3, 1);
    ExpectNear(Make({{1}, {3}, {0}}), m, 0);
    // Growing back must not bring back the 2 and 4 cut off by the 3 x 1 size, even if their
    // storage was never cleared in between.
    m.SetSize(3, 3);
    ExpectNear(Make({{1, 0, 0}, {3, 0, 0}, {0, 0, 0}}), m, 0);
}

TEST(Matrix, CopiesAndAssignmentsAreIndependentValues)
{
    mat_double a = Make({{1, 2}, {3, 4}});
    mat_double b(a);
    mat_double c;
    // The target starts at the default 6 x 6, so assignment must take over the size as well as the
    // values.
    c = a;
    b(0, 0) = 10;
    c(1, 1) = 40;
    EXPECT_EQ(1, a(0, 0));
    EXPECT_EQ(4, a(1, 1));
    EXPECT_EQ(2u, c.RowNo());

    // Past the size kept inside the object (6 x 6) the same holds.
    mat_double big(7, 7);
    big(6, 6) = 5;
    mat_double bigCopy = big;
    bigCopy(6, 6) = 6;
    EXPECT_EQ(5, big(6, 6));
    // Shrinking and growing again must clear the 5 at (6, 6) for large matrices too.
    big.SetSize(2, 2);
    big.SetSize(7, 7);
    EXPECT_EQ(0, big(6, 6));
}

TEST(Matrix, ProductSumsOverTheInnerIndex)
{
    // 1*7 + 2*8 + 3*9 = 50 and 4*7 + 5*8 + 6*9 = 122.
    const mat_double a = Make({{1, 2, 3}, {4, 5, 6}});
    const mat_double b = Make({{7}, {8}, {9}});
    ExpectNear(Make({{50}, {122}}), a * b, 0);
    ExpectNear(Make({{1, 2, 3}, {4, 5, 6}}), a, 0);  // operands unchanged

    mat_double c = Make({{1, 1}, {0, 1}});
    // The right operand multiplies from the right; the other order would give {{1, 1}, {1, 2}}.
    c *= Make({{1, 0}, {1, 1}});
    ExpectNear(Make({{2, 1}, {1, 1}}), c, 0);
}

TEST(Matrix, InverseTimesMatrixIsIdentityAndOperandIsKept)
{
    // Needs row exchanges: the first pivot is 0.
    const mat_double a = Make({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}});
    const mat_double inverse = !a;
    ExpectNear(Make({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), inverse * a, 1e-15);
    ExpectNear(Make({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}}), a, 0);
    ExpectNear(Make({{-0.2, 0.4, 0.2}, {0.2, 0.6, -0.2}, {0.6, -1.2, 0.4}}), inverse, 1e-15);

    // Nearly singular is still invertible: there is no tolerance.
    const mat_double nearly = Make({{1, 1}, {1, 1 + 1e-15}});
    EXPECT_NO_THROW(!nearly);
}

TEST(Matrix, DeterminantTracksRowExchangesAndIsZeroForAZeroColumn)
{
    EXPECT_DOUBLE_EQ(-2.0, Make({{1, 2}, {3, 4}}).Det());
    // The first pivot is 0, so rows must be exchanged, and a lost sign change would give +5.
    EXPECT_DOUBLE_EQ(-5.0, Make({{0, 2, 1}, {1, 1, 0}, {3, 0, 1}}).Det());
    EXPECT_EQ(0.0, Make({{1, 0, 2}, {4, 0, 3}, {5, 0, 6}}).Det());
    EXPECT_EQ(0.0, Make({{1, 2}, {2, 4}}).Det());

    const mat_double a = Make({{0, 1}, {1, 0}});
    EXPECT_EQ(-1.0, a.Det());
    ExpectNear(Make({{0, 1}, {1, 0}}), a, 0);  // works on a copy
}

TEST(Matrix, EachErrorHasItsText)
{
    mat_double m = Make({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ("matrixT::operator(): Index out of range!", ErrorText([&] { m(2, 0) = 1; }));
    EXPECT_EQ("matrixT::operator(): Index out of range!", ErrorText([&] { (void)m(0, 3); }));
    const mat_double& constant = m;
    EXPECT_EQ("matrixT::operator(): Index out of range!", ErrorText([&] { (void)constant(5, 5); }));
    // Two 2 x 3 matrices do not fit, as 3 columns meet 2 rows. The text names operator*= although
    // the call is a plain product.
    EXPECT_EQ("matrixT::operator*= : Inconsistent matrix sizes in multiplication!", ErrorText([&] { (void)(m * m); }));
    EXPECT_EQ("matrixT::operator!: Inversion of a non-square matrix", ErrorText([&] { (void)!m; }));
    // Here elimination gets through the first column and finds 0 at the second pivot; in the next
    // check the first column is all 0 and has no pivot at all.
    EXPECT_EQ("matrixT::operator!: Inversion of a singular matrix",
              ErrorText([&] { (void)!Make({{1, 2}, {2, 4}}); }));
    EXPECT_EQ("matrixT::operator!: Inversion of a singular matrix",
              ErrorText([&] { (void)!Make({{0, 1}, {0, 1}}); }));
    EXPECT_EQ("matrixT::Det(): Determinant a non-square matrix!", ErrorText([&] { (void)m.Det(); }));

    // The errors are logic errors.
    EXPECT_THROW((void)!m, std::logic_error);
}

} // namespace
