// The program's own push buttons: faces drawn from a strip for each state, and the window cut to
// the opaque pixels of a face.

#include "color_button.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace corvanta {
namespace {

const QColor kFuchsia(255, 0, 255);

// A strip of `colours.size()` faces of 20 x 10 pixels, each filled with its colour.
QImage Strip(const std::vector<QColor>& colours) {
    QImage strip(20 * static_cast<int>(colours.size()), 10, QImage::Format_RGB32);
    QPainter p(&strip);
    for (std::size_t i = 0; i < colours.size(); ++i) p.fillRect(20 * static_cast<int>(i), 0, 20, 10, colours[i]);
    return strip;
}

// The colour in the middle of what the button draws.
QColor Middle(QWidget& button) {
    const QImage image = button.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(FaceSourceRect, PicksTheFaceOfEachState) {
    const QSize strip(60, 10);
    const ButtonDrawState normal{}, pressed{true, false, false}, disabled{false, true, false};
    struct Case {
        int faces;
        ButtonDrawState state;
        QRect expected;
    };
    const Case cases[] = {
        {1, normal, {0, 0, 60, 10}}, {1, pressed, {0, 0, 60, 10}},  {1, disabled, {0, 0, 60, 10}},
        {2, normal, {0, 0, 30, 10}}, {2, pressed, {30, 0, 30, 10}}, {2, disabled, {0, 0, 30, 10}},
        {3, normal, {0, 0, 20, 10}}, {3, pressed, {20, 0, 20, 10}}, {3, disabled, {40, 0, 20, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(FaceSourceRect(strip, c.faces, c.state), c.expected) << c.faces;
}

TEST(BitmapButton, TwoFaceStripShowsTheRightHalfPressedAndTheLeftHalfDisabled) {
    TBitmapButton button;
    button.SetFaces(Strip({Qt::green, Qt::blue}));
    button.resize(40, 20);
    button.show();
    EXPECT_EQ(Middle(button), QColor(Qt::green));
    button.setDown(true);
    EXPECT_EQ(Middle(button), QColor(Qt::blue));
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(Middle(button), QColor(Qt::green));

    TBitmapButton three;
    three.SetNumFaces(3);
    three.SetFaces(Strip({Qt::green, Qt::blue, Qt::red}));
    three.resize(40, 20);
    three.setEnabled(false);
    EXPECT_EQ(Middle(three), QColor(Qt::red));
}

TEST(BitmapButton, WithoutFacesItDrawsAsAColorButtonAndCannotAutoShape) {
    TBitmapButton button;
    button.SetColor(QColor(10, 120, 30));
    button.SetAutoShape(true);
    EXPECT_FALSE(button.AutoShape());
    button.resize(60, 24);
    EXPECT_EQ(button.size(), QSize(60, 24));
    EXPECT_EQ(Middle(button), QColor(10, 120, 30));
    EXPECT_TRUE(button.mask().isEmpty());

    // Pressed: framed in the shadow colour, the face inside.
    button.SetColorLo(QColor(1, 2, 3));
    button.setDown(true);
    const QImage pressed = button.grab().toImage();
    EXPECT_EQ(pressed.pixelColor(0, 12), QColor(1, 2, 3));
    EXPECT_EQ(pressed.pixelColor(30, 12), QColor(10, 120, 30));
    EXPECT_EQ(button.NumFaces(), 2);
    EXPECT_EQ(button.TransColor(), kFuchsia);
    EXPECT_EQ(button.Offset(), 6);
}

// A 10 x 8 face whose four corner pixels are fuchsia (and, with `nearCorners`, the pixels beside
// them nearly so).
QImage CornerFace(bool nearCorners) {
    QImage face(10, 8, QImage::Format_RGB32);
    face.fill(Qt::darkGray);
    for (const QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 7), QPoint(9, 7)})
        face.setPixelColor(corner, kFuchsia);
    if (nearCorners) {
        face.setPixelColor(1, 0, QColor(250, 3, 251));  // distance about 7
        face.setPixelColor(8, 7, QColor(240, 0, 255));  // distance 15
    }
    return face;
}

TEST(BitmapButton, AutoShapeCutsTheFuchsiaCornersAway) {
    TBitmapButton button;
    button.SetNumFaces(1);
    button.SetFaces(CornerFace(false));
    button.SetAutoShape(true);
    EXPECT_TRUE(button.AutoShape());
    EXPECT_EQ(button.size(), QSize(10, 8));
    button.resize(50, 50);  // a new size is replaced by the face's
    EXPECT_EQ(button.size(), QSize(10, 8));
    const QRegion shape = button.mask();
    for (const QPoint corner : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 7), QPoint(9, 7)})
        EXPECT_FALSE(shape.contains(corner));
    EXPECT_TRUE(shape.contains(QPoint(1, 0)));
    EXPECT_TRUE(shape.contains(QPoint(5, 4)));
    EXPECT_TRUE(shape.contains(QPoint(0, 1)));
    EXPECT_TRUE(button.ShapeError().isEmpty());

    // With a tolerance of 10 the near-fuchsia pixel goes too, the farther one stays.
    button.SetFaces(CornerFace(true));
    button.SetTransTolerance(0x100 + 10);  // only the low byte counts
    EXPECT_FALSE(button.mask().contains(QPoint(1, 0)));
    EXPECT_TRUE(button.mask().contains(QPoint(8, 7)));

    button.SetAutoShape(false);
    EXPECT_TRUE(button.mask().isEmpty());
}

TEST(OpaqueRegion, RowsOfOpaqueRunsAcrossBatches) {
    // A checkerboard of 60 x 60 makes 1800 one-pixel runs: more than one batch.
    QImage board(60, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) board.setPixelColor(x, y, (x + y) % 2 ? kFuchsia : QColor(Qt::black));
    const QRegion region = OpaqueRegion(board, kFuchsia, 0);
    int opaque = 0;
    for (const QRect& r : region) opaque += r.width() * r.height();
    EXPECT_EQ(opaque, 1800);
    EXPECT_TRUE(region.contains(QPoint(59, 59)));
    EXPECT_FALSE(region.contains(QPoint(58, 59)));
}

// A button whose 24-bit copy cannot be made.
class NoDibButton : public TBitmapButton {
protected:
    QImage DoCreateDIBSection() override { return {}; }
};

TEST(BitmapButton, FailedStepsAreNamed) {
    NoDibButton button;
    QStringList failures;
    QObject::connect(&button, &TBitmapButton::shapeFailed, [&](const QString& error) { failures << error; });
    button.SetNumFaces(1);
    button.SetFaces(CornerFace(false));
    button.SetAutoShape(true);
    EXPECT_EQ(button.ShapeError(), "Failed to create DIB section.");
    EXPECT_EQ(failures, QStringList{"Failed to create DIB section."});

    TBitmapButton allClear;
    QImage clear(8, 8, QImage::Format_RGB32);
    clear.fill(kFuchsia);
    allClear.SetNumFaces(1);
    allClear.SetFaces(clear);
    allClear.SetAutoShape(true);
    EXPECT_EQ(allClear.ShapeError(), "Failed to create region.");
}

}  // namespace
}  // namespace corvanta
