// A small dense matrix with value semantics, for the 3x3 and 3x1 algebra of
// the colour model.
//
//   matrix<T> m;            6x6, entries not meant to be read before written
//   m.SetSize(3, 1);        keeps the entries inside both sizes, zeros the rest
//   m(r, c) = v;            zero-based, bounds-checked
//   p = a * b;              product (built on *=)
//   i = !a;                 inverse by Gauss-Jordan with partial pivoting
//   d = a.Det();            determinant by elimination with partial pivoting
//
// Errors are thrown as math::matrix_error. Matrices of up to 36 entries (the
// default 6x6 and everything smaller) live inside the object, so copying,
// multiplying and inverting them never touches the heap.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace math {

class matrix_error : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

template <class T>
class matrix {
public:
    explicit matrix(std::size_t Rows = 6, std::size_t Cols = 6) : FRows(Rows), FCols(Cols)
    {
        Allocate();
        std::fill_n(Data(), Size(), T(0));
    }

    matrix(const matrix& Other) : FRows(Other.FRows), FCols(Other.FCols)
    {
        Allocate();
        std::copy_n(Other.Data(), Size(), Data());
    }

    matrix(matrix&& Other) noexcept : FRows(Other.FRows), FCols(Other.FCols), FHeap(std::move(Other.FHeap))
    {
        if (FHeap.empty())
            std::copy_n(Other.FInline.data(), Size(), FInline.data());
    }

    matrix& operator=(const matrix& Other)
    {
        if (this != &Other) {
            FRows = Other.FRows;
            FCols = Other.FCols;
            Allocate();
            std::copy_n(Other.Data(), Size(), Data());
        }
        return *this;
    }

    matrix& operator=(matrix&& Other) noexcept
    {
        if (this != &Other) {
            FRows = Other.FRows;
            FCols = Other.FCols;
            FHeap = std::move(Other.FHeap);
            if (FHeap.empty())
                std::copy_n(Other.FInline.data(), Size(), FInline.data());
        }
        return *this;
    }

    ~matrix() = default;

    std::size_t RowNo() const noexcept { return FRows; }
    std::size_t ColNo() const noexcept { return FCols; }

    // Entries inside both the old and the new size keep their values; entries
    // in rows or columns beyond the old size become 0.
    void SetSize(std::size_t Rows, std::size_t Cols)
    {
        if (Rows == FRows && Cols == FCols)
            return;
        matrix Resized(Rows, Cols);
        for (std::size_t r = 0; r < std::min(Rows, FRows); ++r)
            for (std::size_t c = 0; c < std::min(Cols, FCols); ++c)
                Resized.At(r, c) = At(r, c);
        *this = std::move(Resized);
    }

    T& operator()(std::size_t Row, std::size_t Col)
    {
        CheckIndex(Row, Col);
        return At(Row, Col);
    }

    const T& operator()(std::size_t Row, std::size_t Col) const
    {
        CheckIndex(Row, Col);
        return At(Row, Col);
    }

    // (i, j) = sum over k = 0, 1, ... of this(i, k) * B(k, j).
    matrix& operator*=(const matrix& B)
    {
        *this = Product(*this, B);
        return *this;
    }

    friend matrix operator*(const matrix& A, const matrix& B) { return Product(A, B); }

    // Gauss-Jordan elimination with partial pivoting on [A | I]. A column whose
    // entries from the diagonal down are all exactly 0 makes A singular; there
    // is no tolerance, so a nearly singular matrix is inverted.
    friend matrix operator!(matrix A)
    {
        if (A.FRows != A.FCols)
            throw matrix_error("matrixT::operator!: Inversion of a non-square matrix");
        const std::size_t n = A.FRows;
        matrix Inverse(n, n);
        for (std::size_t i = 0; i < n; ++i)
            Inverse.At(i, i) = T(1);

        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t p = A.PivotRow(k);
            if (A.At(p, k) == T(0))
                throw matrix_error("matrixT::operator!: Inversion of a singular matrix");
            A.SwapRows(p, k);
            Inverse.SwapRows(p, k);

            const T Pivot = A.At(k, k);
            for (std::size_t c = 0; c < n; ++c) {
                A.At(k, c) /= Pivot;
                Inverse.At(k, c) /= Pivot;
            }
            for (std::size_t r = 0; r < n; ++r) {
                const T Factor = A.At(r, k);
                if (r == k || Factor == T(0))
                    continue;
                for (std::size_t c = 0; c < n; ++c) {
                    A.At(r, c) -= Factor * A.At(k, c);
                    Inverse.At(r, c) -= Factor * Inverse.At(k, c);
                }
            }
        }
        return Inverse;
    }

    // Elimination with partial pivoting on a copy: the product of the pivots,
    // its sign flipped once for each row exchange; exactly 0 when a column has
    // nothing but zeros from the diagonal down.
    T Det() const
    {
        if (FRows != FCols)
            throw matrix_error("matrixT::Det(): Determinant a non-square matrix!");
        matrix A(*this);
        const std::size_t n = FRows;
        T Result = T(1);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t p = A.PivotRow(k);
            if (A.At(p, k) == T(0))
                return T(0);
            if (p != k) {
                A.SwapRows(p, k);
                Result = -Result;
            }
            const T Pivot = A.At(k, k);
            Result *= Pivot;
            for (std::size_t r = k + 1; r < n; ++r) {
                const T Factor = A.At(r, k) / Pivot;
                for (std::size_t c = k; c < n; ++c)
                    A.At(r, c) -= Factor * A.At(k, c);
            }
        }
        return Result;
    }

private:
    static constexpr std::size_t InlineCapacity = 36;

    struct Uninitialized {};
    matrix(std::size_t Rows, std::size_t Cols, Uninitialized) : FRows(Rows), FCols(Cols) { Allocate(); }

    std::size_t FRows;
    std::size_t FCols;
    std::array<T, InlineCapacity> FInline;  // entries while Size() <= InlineCapacity
    std::vector<T> FHeap;                   // entries of a larger matrix

    std::size_t Size() const noexcept { return FRows * FCols; }

    void Allocate()
    {
        if (Size() > InlineCapacity)
            FHeap.resize(Size());
        else
            FHeap = std::vector<T>();
    }

    T* Data() noexcept { return FHeap.empty() ? FInline.data() : FHeap.data(); }
    const T* Data() const noexcept { return FHeap.empty() ? FInline.data() : FHeap.data(); }

    T& At(std::size_t Row, std::size_t Col) noexcept { return Data()[Row * FCols + Col]; }
    const T& At(std::size_t Row, std::size_t Col) const noexcept { return Data()[Row * FCols + Col]; }

    static matrix Product(const matrix& A, const matrix& B)
    {
        if (A.FCols != B.FRows)
            throw matrix_error("matrixT::operator*= : Inconsistent matrix sizes in multiplication!");
        matrix Result(A.FRows, B.FCols, Uninitialized{});
        for (std::size_t i = 0; i < A.FRows; ++i)
            for (std::size_t j = 0; j < B.FCols; ++j) {
                T Sum = T(0);
                for (std::size_t k = 0; k < A.FCols; ++k)
                    Sum += A.At(i, k) * B.At(k, j);
                Result.At(i, j) = Sum;
            }
        return Result;
    }

    void CheckIndex(std::size_t Row, std::size_t Col) const
    {
        if (Row >= FRows || Col >= FCols)
            throw matrix_error("matrixT::operator(): Index out of range!");
    }

    // The row from k down whose entry in column k is largest in magnitude;
    // a non-zero entry always beats a zero one, so a zero pivot means the
    // whole column from the diagonal down is zero.
    std::size_t PivotRow(std::size_t k) const
    {
        std::size_t Best = k;
        for (std::size_t r = k + 1; r < FRows; ++r) {
            const T Candidate = At(r, k);
            if (std::abs(Candidate) > std::abs(At(Best, k)) || (At(Best, k) == T(0) && Candidate != T(0)))
                Best = r;
        }
        return Best;
    }

    void SwapRows(std::size_t a, std::size_t b)
    {
        if (a == b)
            return;
        for (std::size_t c = 0; c < FCols; ++c)
            std::swap(At(a, c), At(b, c));
    }
};

} // namespace math

using mat_double = math::matrix<double>;
