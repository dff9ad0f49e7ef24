// The button layout window's unit pictures: the picture box, drawing the unit with its buttons'
// spots, and choosing a button by clicking or hovering on it.

#include "quadrelite_graphic_form.h"

#include "color_button.h"
#include "quadrelite_graphic_form_entries.h"
#include "study_file.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTableWidget>

namespace corvanta {

namespace {

QColor SpotColour(HotSpotColour colour) {
    switch (colour) {
        case HotSpotColour::Red:
            return QColor(255, 0, 0);
        case HotSpotColour::Blue:
            return QColor(0, 0, 255);
        case HotSpotColour::Black:
            break;
    }
    return QColor(0, 0, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TUnitPictureBox

TUnitPictureBox::TUnitPictureBox(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TUnitPictureBox::SetImage(const QImage& image) {
    image_ = image;
    setFixedSize(image.size());
    update();
}

void TUnitPictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void TUnitPictureBox::mouseMoveEvent(QMouseEvent* event) { emit hovered(event->position().toPoint()); }
void TUnitPictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked(event->position().toPoint());
}
void TUnitPictureBox::leaveEvent(QEvent*) { emit left(); }

// ---------------------------------------------------------------------------------------------
// Pictures

QImage TQuadreliteGraphicForm::drawPicture(bool shifted) const {
    QImage work = picture_;
    QPainter painter(&work);
    if (shifted) {
        QFont font(QStringLiteral("Times New Roman"), 12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 10, work.width(), painter.fontMetrics().height()), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Shifted Buttons"));
    }
    const int selected = shifted ? selectedShifted_ : selected_;
    const int hovered = shifted ? hoveredShifted_ : hovered_;
    const QColor hoverColour = palette().color(QPalette::ToolTipBase);
    for (int b = 1; b <= buttonCount_; ++b) {
        const HotSpot& s = spots_[b - 1];
        const QRect r(s.left, s.top, s.right - s.left, s.bottom - s.top);
        QColor fill = SpotColour(s.colour);
        if (b == selected)
            fill = QColor(255, 255, 0);
        else if (b == hovered)
            fill = hoverColour;
        painter.fillRect(r, fill);
    }
    return work;
}

void TQuadreliteGraphicForm::redraw() {
    PaintBoxQuadrelite->SetImage(drawPicture(false));
    PaintBoxQuadreliteShifted->SetImage(drawPicture(true));
}

void TQuadreliteGraphicForm::setShiftedPictureVisible(bool visible) {
    PaintBoxQuadreliteShifted->setVisible(visible);
    PanelButtonShifted->setVisible(visible);
}

void TQuadreliteGraphicForm::PaintBoxQuadreliteClick(QPoint at) {
    const int button = HitTest(spots_, buttonCount_, at.x(), at.y());
    if (button == 0) return;
    selectButton(button == selected_ ? 0 : button, false);
}

void TQuadreliteGraphicForm::PaintBoxQuadreliteShiftedClick(QPoint at) {
    const int button = HitTest(spots_, buttonCount_, at.x(), at.y());
    if (button == 0 || selected_ == 0) return;
    selectShifted(button == selectedShifted_ ? 0 : button, false);
}

void TQuadreliteGraphicForm::selectButton(int button, bool fromGrid) {
    selected_ = button;
    selectedShifted_ = 0;
    if (button == 0) {
        PanelButton->setCurrentIndex(kPanelHint);
        setShiftedPictureVisible(false);
    } else {
        fillButtonPanel();
        const bool shift = IsEnabledShift(edited_.buttons[0][button - 1]);
        setShiftedPictureVisible(shift);
        PanelButtonShifted->setCurrentIndex(kPanelHint);
        if (!fromGrid) {
            filling_ = true;
            AdvStringGridButtonNames->setCurrentCell(gridRowOf(0, button - 1), kColumnName);
            filling_ = false;
        }
    }
    redraw();
}

void TQuadreliteGraphicForm::selectShifted(int button, bool fromGrid) {
    selectedShifted_ = button;
    fillShiftedPanel();
    if (button != 0 && !fromGrid) {
        const int row = gridRowOf(selected_, button - 1);
        if (row >= 0) {
            filling_ = true;
            AdvStringGridButtonNames->setCurrentCell(row, kColumnName);
            filling_ = false;
        }
    }
    redraw();
}

void TQuadreliteGraphicForm::hoverButton(int button, bool shifted) {
    int& hovered = shifted ? hoveredShifted_ : hovered_;
    int& other = shifted ? hovered_ : hoveredShifted_;
    if (hovered == button && other == 0) return;
    hovered = button;
    other = 0;
    redraw();
}

}  // namespace corvanta
