#pragma once
// Two push buttons of the program's own. TColorButton draws its face itself in a colour of its
// own, with its own highlight and shadow colours, an optional glyph from a list of images and a
// text alignment. TBitmapButton can take its faces from a strip of bitmaps (normal, pressed,
// disabled) and cut its window to the opaque pixels of a face. GUI thread only.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>

namespace corvanta {

// State of one drawing of a button.
struct ButtonDrawState {
    bool pressed = false;
    bool disabled = false;
    bool focused = false;
};

class TColorButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor ColorLo READ ColorLo WRITE SetColorLo)
    Q_PROPERTY(QColor ColorHi READ ColorHi WRITE SetColorHi)
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(int Offset READ Offset WRITE SetOffset)
public:
    explicit TColorButton(const QString& text = {}, QWidget* parent = nullptr);

    // Face colour; that of a standard button by default.
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // Shadow colour; the system's button shadow by default.
    QColor ColorLo() const { return colorLo_; }
    void SetColorLo(const QColor& color);
    // Highlight colour; the system's button highlight by default.
    QColor ColorHi() const { return colorHi_; }
    void SetColorHi(const QColor& color);
    // The image of Glyphs drawn beside the text; none when negative.
    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int index);
    const QList<QPixmap>& Glyphs() const { return glyphs_; }
    void SetGlyphs(const QList<QPixmap>& glyphs);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter (the default) for text and glyph.
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    // Distance of text or glyph from the side it is aligned to (6).
    int Offset() const { return offset_; }
    void SetOffset(int offset);

    // The drawing state the button is in now.
    ButtonDrawState CurrentDrawState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // The three drawing steps, in the order face, glyph, text.
    virtual void DoDrawButtonFace(QPainter& painter, const ButtonDrawState& state);
    virtual void DoDrawButtonText(QPainter& painter, const ButtonDrawState& state);
    virtual void DoDrawButtonGlyph(QPainter& painter, const ButtonDrawState& state);

    // The glyph to draw, or a null pixmap.
    QPixmap CurrentGlyph() const;

private:
    QColor color_;
    QColor colorLo_;
    QColor colorHi_;
    int glyphIndex_ = 0;
    QList<QPixmap> glyphs_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    int offset_ = 6;
};

// The part of a strip of `numFaces` faces (1..3) drawn for a state: the first face normally;
// pressed the whole strip (1 face), the right half (2) or the middle third (3); disabled the
// whole strip, the left half or the last third.
QRect FaceSourceRect(QSize strip, int numFaces, const ButtonDrawState& state);

// The opaque pixels of `image`: a pixel is transparent when the distance of its red, green and
// blue values from `transColor` is at most `tolerance`. Each row's runs of opaque pixels become
// rectangles one pixel high, joined in batches of at most 1000.
QRegion OpaqueRegion(const QImage& image, const QColor& transColor, int tolerance);

class TBitmapButton : public TColorButton {
    Q_OBJECT
    Q_PROPERTY(int NumFaces READ NumFaces WRITE SetNumFaces)
    Q_PROPERTY(bool NoFocusRect READ NoFocusRect WRITE SetNoFocusRect)
    Q_PROPERTY(bool AutoShape READ AutoShape WRITE SetAutoShape)
    Q_PROPERTY(QColor TransColor READ TransColor WRITE SetTransColor)
    Q_PROPERTY(int TransTolerance READ TransTolerance WRITE SetTransTolerance)
public:
    explicit TBitmapButton(const QString& text = {}, QWidget* parent = nullptr);

    // A strip of NumFaces faces of equal width, side by side; empty by default.
    const QImage& Faces() const { return faces_; }
    void SetFaces(const QImage& faces);
    int NumFaces() const { return numFaces_; }
    void SetNumFaces(int count);  // held to 1..3
    bool NoFocusRect() const { return noFocusRect_; }
    void SetNoFocusRect(bool on);
    // Sizes the button to one face and cuts it to the face's opaque pixels; stays false while
    // Faces is empty.
    bool AutoShape() const { return autoShape_; }
    void SetAutoShape(bool on);
    // Transparent colour of the faces (fuchsia by default).
    QColor TransColor() const { return transColor_; }
    void SetTransColor(const QColor& color);
    // Largest colour distance still transparent; only the low byte counts.
    int TransTolerance() const { return transTolerance_; }
    void SetTransTolerance(int tolerance);

    // The size of one face (empty without faces).
    QSize FaceSize() const;
    // The text of the last shaping step that failed, empty when shaping worked.
    const QString& ShapeError() const { return shapeError_; }

signals:
    // A shaping step failed with one of "Failed to create DIB section.", "Failed to create
    // region.", "Failed to set window region." or "!hBatchRgn".
    void shapeFailed(const QString& error);

protected:
    void DoDrawButtonFace(QPainter& painter, const ButtonDrawState& state) override;
    void DoDrawButtonText(QPainter& painter, const ButtonDrawState& state) override;

    // Sizes and cuts the window to the first face (with AutoShape and faces), else removes the cut.
    virtual void DoShapeButton();
    // A 24-bit copy of the first face, the only form the region builder reads; null on failure.
    virtual QImage DoCreateDIBSection();
    // Redraws the button's place on its parent, children included.
    virtual void DoRedrawButton();

private:
    void reshape();
    void fail(const QString& error);

    QImage faces_;
    int numFaces_ = 2;
    bool noFocusRect_ = false;
    bool autoShape_ = false;
    QColor transColor_ = QColor(255, 0, 255);
    int transTolerance_ = 0;
    QString shapeError_;
    bool sizeFixed_ = false;  // the size is that of the face
};

}  // namespace corvanta
