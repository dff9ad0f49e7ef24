#include "debug_form.h"

#include "widget_helpers.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvanta {

TDebugForm::TDebugForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("Debug"));
    setModal(false);

    StaticTextDataPointer = new QLabel(this);
    StaticTextDataPointer->setObjectName(QStringLiteral("StaticTextDataPointer"));
    StaticTextDataPointer->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    StaticTextDataPointer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StaticTextDataPointer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticTextDataPointer->setMinimumWidth(90);

    EditNewDataPointer = new QLineEdit(this);
    EditNewDataPointer->setObjectName(QStringLiteral("EditNewDataPointer"));
    EditNewDataPointer->setAlignment(Qt::AlignRight);
    EditNewDataPointer->setMinimumWidth(90);

    ButtonDownloadData = new QPushButton(QStringLiteral("Re-Download"), this);
    ButtonDownloadData->setObjectName(QStringLiteral("ButtonDownloadData"));
    connect(ButtonDownloadData, &QPushButton::clicked, this, &TDebugForm::ButtonDownloadDataClick);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Current Data Pointer:"), StaticTextDataPointer);
    form->addRow(QStringLiteral("New Data Pointer:"), EditNewDataPointer);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonDownloadData);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AssignMnemonics(this);
}

void TDebugForm::ShowDataPointer(const UnitInfo& unit) {
    pageSize_ = PageSize(unit.memorySizeCode);
    StaticTextDataPointer->setText(QString::number(RecordedBytes(unit)));
}

void TDebugForm::ButtonDownloadDataClick() {
    const QString typed = EditNewDataPointer->text().trimmed();
    if (typed != StaticTextDataPointer->text().trimmed()) {
        override_.active = true;
        bool ok = false;
        const long long value = typed.toLongLong(&ok);
        if (!ok || value <= 0) {
            // The override stays active with its earlier numbers.
            EditNewDataPointer->setText(QStringLiteral("0"));
            return;
        }
        // The unit counts pages in 16 bits: a larger value is held at the most pages it can name.
        const long long pages = std::min<long long>(value / pageSize_, 0xFFFF);
        override_.pages = static_cast<uint16_t>(pages);
        override_.remainder = static_cast<uint16_t>(value / pageSize_ > 0xFFFF ? 0 : value % pageSize_);
    } else {
        override_.active = false;
    }
    emit reDownloadRequested();
}

void TDebugForm::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace corvanta
