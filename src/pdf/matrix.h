// 2-D affine matrices in the PDF convention: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
#pragma once

namespace vemra::pdf {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// A × B: A applied first, then B.
inline Matrix concat_matrix(const Matrix& A, const Matrix& B) {
  return Matrix{A.a * B.a + A.b * B.c, A.a * B.b + A.b * B.d,       A.c * B.a + A.d * B.c,
                A.c * B.b + A.d * B.d, A.e * B.a + A.f * B.c + B.e, A.e * B.b + A.f * B.d + B.f};
}

inline Matrix translation(double tx, double ty) {
  return Matrix{1, 0, 0, 1, tx, ty};
}

} // namespace vemra::pdf
