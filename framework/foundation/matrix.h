// The 3x3 matrix and the 2D transform of rotated and scaled drawing.
#pragma once

struct FloatPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct FloatVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Row-major; acts on column vectors, so translations sit in m[0][2] and
// m[1][2]. translate, rotate and scale apply after what the matrix already
// does (they multiply from the left).
struct Matrix3x3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    void set_identity();
    void copy(const Matrix3x3& other);
    // destination = this * other.
    void multiply(Matrix3x3& destination, const Matrix3x3& other) const {
        Matrix3x3 r;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r.m[row][col] = m[row][0] * other.m[0][col] + m[row][1] * other.m[1][col] + m[row][2] * other.m[2][col];
        destination = r;  // safe when destination is this or other
    }
    // Here in full: every quad of a transformed draw maps its four corners.
    FloatPoint transform_point(FloatPoint p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]};
    }
    FloatVector3 transform_vector3(float x, float y, float z) const;
    // Here in full: a particle's draw adds its place to its turn this way.
    void translate(float tx, float ty) {
        Matrix3x3 t;
        t.m[0][2] = tx;
        t.m[1][2] = ty;
        t.multiply(*this, *this);
    }
    // R = [[cos a, sin a, 0], [-sin a, cos a, 0], [0, 0, 1]].
    void rotate(float angle);
    void scale(float sx, float sy);
};

// A transform that keeps the cheap form post-translation x (rotation or
// scale) x translation as long as the operations fit it, and builds its
// matrix only when asked. The first operation that does not fit turns it
// into a plain matrix for good.
class Transform2D {
public:
    Transform2D() = default;

    void translate(float tx, float ty);
    void rotate(float angle);
    void scale(float sx, float sy);
    // The matrix, rebuilt first when out of date.
    const Matrix3x3& matrix();
    bool is_matrix_form() const { return m_matrix_form; }
    // The parts of the simple form (before it turned into a matrix): the
    // translation before and after the scale and rotation.
    bool has_rotation() const { return m_has_rotation; }
    bool has_scale() const { return m_has_scale; }
    float translation_x() const { return m_tx; }
    float translation_y() const { return m_ty; }
    float post_translation_x() const { return m_ptx; }
    float post_translation_y() const { return m_pty; }
    float scale_x() const { return m_sx; }
    float scale_y() const { return m_sy; }
    float angle() const { return m_angle; }

private:
    void build_matrix();
    void switch_to_matrix_form();

    Matrix3x3 m_matrix;
    bool m_out_of_date = true;
    bool m_matrix_form = false;
    bool m_has_rotation = false;
    bool m_has_scale = false;
    float m_tx = 0.0f, m_ty = 0.0f;
    float m_ptx = 0.0f, m_pty = 0.0f;
    float m_sx = 1.0f, m_sy = 1.0f;
    float m_angle = 0.0f;
};

// A ratio of two 32-bit integers, stored reduced by their greatest common
// divisor (signs as the truncating remainder leaves them: -2/4 is 1/-2).
struct Fraction {
    int m_numerator = 1;
    int m_denominator = 1;

    Fraction() = default;
    Fraction(int numerator, int denominator) { set(numerator, denominator); }
    // 0/0 stays 0/0 (no ratio); INT_MIN/-1 stays as it is rather than
    // overflow.
    void set(int numerator, int denominator);
    // With this = a/b and other = c/d: a * d / b < c or a < c * b / d, in
    // 32-bit integers truncating toward zero (a zero denominator counts as
    // differing).
    bool differs(const Fraction& other) const;
};
