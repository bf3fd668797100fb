/*
 * Checks the arithmetic of 2D matrices and colour transforms on single points and pixels, without
 * drawing anything. The two kinds of concatenation run in opposite orders: a matrix applies itself
 * first and its argument second, while a colour transform applies its argument first and itself
 * second.
 */
#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pv;

TEST(Matrix, ConcatAppliesThisFirstThenTheOther) {
    Matrix scale = Matrix::scaling(2, 3);
    Matrix move = Matrix::translation(10, 20);
    // Scale then move: (1,1) -> (2,3) -> (12,23).
    Point p = scale.concatenated(move).transformPoint({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);
    // Move then scale: (1,1) -> (11,21) -> (22,63).
    Point q = move.concatenated(scale).transformPoint({1, 1});
    EXPECT_DOUBLE_EQ(q.x, 22);
    EXPECT_DOUBLE_EQ(q.y, 63);
}

TEST(Matrix, RotationIsClockwiseOnAYDownScreen) {
    Point p = Matrix::rotation(M_PI / 2).transformPoint({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(Matrix, InvertRoundTripsAndRefusesSingular) {
    Matrix m;
    // Uneven scale, a flip, a rotation and an offset together make the round trip depend on all
    // six matrix values.
    m.createBox(2, -3, 0.7, 5, -4);
    Matrix inv = m;
    ASSERT_TRUE(inv.invert());
    Point p = inv.transformPoint(m.transformPoint({3.5, -1.25}));
    EXPECT_NEAR(p.x, 3.5, 1e-12);
    EXPECT_NEAR(p.y, -1.25, 1e-12);

    // The determinant is 1 * 4 - 2 * 2 = 0. A refused inversion must leave the matrix as it was.
    Matrix singular(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(singular, Matrix(1, 2, 2, 4, 0, 0));
    Matrix nan(NAN, 0, 0, 1, 0, 0);
    EXPECT_FALSE(nan.isInvertible());
}

TEST(Matrix, GradientBoxMapsTheGradientSquareOntoTheBox) {
    Matrix m;
    m.createGradientBox(200, 100, 0, 10, 20);
    // The gradient square runs from -819.2 to 819.2 on both axes, and its corners must land on
    // 10,20 and 210,120.
    Point a = m.transformPoint({-819.2, -819.2}), b = m.transformPoint({819.2, 819.2});
    EXPECT_NEAR(a.x, 10, 1e-9);
    EXPECT_NEAR(a.y, 20, 1e-9);
    EXPECT_NEAR(b.x, 210, 1e-9);
    EXPECT_NEAR(b.y, 120, 1e-9);
}

TEST(ColorTransform, ConcatAppliesInnerFirst) {
    ColorTransform parent(0.5, 1, 1, 0.5, 10, 0, 0, 0);
    ColorTransform child(1, 1, 1, 1, 100, 0, 0, 0);
    // child: 50 -> 150; then parent: 150*0.5+10 = 85.
    uint32_t out = parent.concatenated(child).apply(0xFF320000);
    EXPECT_EQ((out >> 16) & 0xFF, 85u);
    // Alpha 255 * 0.5 is 127.5, which is expected to round up to 0x80.
    EXPECT_EQ(out >> 24, 0x80u);
}

TEST(ColorTransform, ColorKeepsAlpha) {
    ColorTransform ct;
    ct.setColor(0x123456);
    EXPECT_EQ(ct.apply(0x80FFFFFF), 0x80123456u);
    EXPECT_EQ(ct.color(), 0x123456u);
}
