/*
 * Holds the arithmetic of 2D transforms and of reduced integer ratios. Transform2D records simple
 * operations as plain numbers and marks its matrix out of date; matrix() turns those numbers into
 * a matrix when one is wanted. Once an operation does not fit, the recorded numbers are built into
 * m_matrix one last time and later calls multiply into it directly.
 */
#include "framework/foundation/matrix.h"

#include <cmath>
#include <cstdint>
#include <limits>

// A fresh Matrix3x3 is the identity through its member initialiser. rotate and scale rely on that
// too, since they fill in just the elements that differ.
void Matrix3x3::set_identity() { *this = Matrix3x3{}; }

void Matrix3x3::copy(const Matrix3x3& other) { *this = other; }

// z weighs the translation column: with z = 1 the result moves with the matrix, with z = 0 it is
// turned and scaled but not moved.
FloatVector3 Matrix3x3::transform_vector3(float x, float y, float z) const {
    return {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
            m[2][0] * x + m[2][1] * y + m[2][2] * z};
}

// With an angle of pi/2, c is about 0 and s is 1, so the point (1, 0) goes to about (0, -1).
void Matrix3x3::rotate(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix3x3 r;
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    r.multiply(*this, *this);
}

void Matrix3x3::scale(float sx, float sy) {
    Matrix3x3 s;
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    s.multiply(*this, *this);
}

void Transform2D::switch_to_matrix_form() {
    m_matrix_form = true;
    // Forces build_matrix to run from the recorded fields. Afterwards the flag must stay false,
    // because another rebuild would discard whatever was multiplied into m_matrix since.
    m_out_of_date = true;
    build_matrix();
}

void Transform2D::translate(float tx, float ty) {
    if (m_matrix_form) {
        m_matrix.translate(tx, ty);
        return;
    }
    m_out_of_date = true;
    // translate(5, 0), rotate(a), translate(2, 0) leaves m_tx = 5, applied before the turn, and
    // m_ptx = 2, applied after it.
    if (m_has_rotation || m_has_scale) {
        m_ptx += tx;
        m_pty += ty;
    } else {
        m_tx += tx;
        m_ty += ty;
    }
}

void Transform2D::rotate(float angle) {
    if (!m_matrix_form && !m_has_scale) {
        m_angle += angle;
        m_has_rotation = true;
        m_out_of_date = true;
        return;
    }
    if (!m_matrix_form) switch_to_matrix_form();
    m_matrix.rotate(angle);
}

void Transform2D::scale(float sx, float sy) {
    // build_matrix writes the scale onto the diagonal without touching the translation column, so
    // m_tx and m_ty must be zero here. A negative sx fits just when the combined factor is exactly
    // -1, as with m_sx = 2 and sx = -0.5.
    if (!m_matrix_form && !m_has_rotation && m_tx == 0.0f && m_ty == 0.0f && sy >= 0.0f &&
        (sx >= 0.0f || sx * m_sx == -1.0f)) {
        m_sx *= sx;
        m_sy *= sy;
        m_has_scale = true;
        m_out_of_date = true;
        return;
    }
    if (!m_matrix_form) switch_to_matrix_form();
    m_matrix.scale(sx, sy);
}

const Matrix3x3& Transform2D::matrix() {
    build_matrix();
    return m_matrix;
}

void Transform2D::build_matrix() {
    if (!m_out_of_date) return;
    m_matrix.set_identity();
    m_matrix.m[0][2] = m_tx;
    m_matrix.m[1][2] = m_ty;
    m_out_of_date = false;
    // Both flags are never set together, since rotate and scale each go to matrix form when the
    // other's flag is set.
    if (m_has_scale) {
        m_matrix.m[0][0] = m_sx;
        m_matrix.m[1][1] = m_sy;
    } else if (m_has_rotation) {
        m_matrix.rotate(m_angle);
    }
    if (m_ptx != 0.0f || m_pty != 0.0f) m_matrix.translate(m_ptx, m_pty);
}

void Fraction::set(int numerator, int denominator) {
    // Euclid on the values as they are, in 64 bits so that INT_MIN % -1 and
    // INT_MIN / -1 cannot trap.
    std::int64_t a = numerator, b = denominator;
    while (b != 0) {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    if (a == 0) {  // both 0: there is no ratio to reduce
        m_numerator = 0;
        m_denominator = 0;
        return;
    }
    // A single zero still reduces: 0/5 becomes 0/1, and 5/0 and -5/0 both become 1/0.
    std::int64_t n = numerator / a, d = denominator / a;
    if (n > std::numeric_limits<int>::max() || d > std::numeric_limits<int>::max()) {
        // Only INT_MIN over a divisor of -1 gets here: the same ratio with
        // the other sign of the divisor fits.
        n = -n;
        d = -d;
    }
    m_numerator = static_cast<int>(n);
    m_denominator = static_cast<int>(d);
}

bool Fraction::differs(const Fraction& other) const {
    // This test also keeps the two quotients below from dividing by zero.
    if (m_denominator == 0 || other.m_denominator == 0) return true;
    // The products are formed as 32-bit values would be (wrapping), and a
    // quotient that does not fit counts as differing instead of trapping.
    auto product = [](int x, int y) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(y)); };
    auto quotient = [](std::int32_t x, int y, bool& overflow) {
        if (y == -1 && x == INT32_MIN) {
            overflow = true;
            return 0;
        }
        return x / y;
    };
    bool overflow = false;
    const int left = quotient(product(m_numerator, other.m_denominator), m_denominator, overflow);
    const int right = quotient(product(other.m_numerator, m_denominator), other.m_denominator, overflow);
    if (overflow) return true;
    return left < other.m_numerator || m_numerator < right;
}
