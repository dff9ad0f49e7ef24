#include "widget_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvanta {

QLabel* MakeField(QWidget* parent, const char* name, int minimumWidth, int margin) {
    auto* field = new QLabel(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setMinimumWidth(minimumWidth);
    field->setMargin(margin);
    return field;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout* MakeCancelSaveRow(QDialog* dialog, QPushButton** cancel, QPushButton** save, bool enterSaves) {
    *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    (*cancel)->setObjectName(QStringLiteral("ButtonCancel"));
    *save = new QPushButton(QStringLiteral("Save"), dialog);
    (*save)->setObjectName(QStringLiteral("ButtonSave"));
    if (enterSaves) {
        (*save)->setDefault(true);
    } else {
        (*save)->setAutoDefault(false);
        (*cancel)->setAutoDefault(false);
    }
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(*save, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*cancel);
    row->addWidget(*save);
    return row;
}

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace corvanta
