#include "unit_settings_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanta {

TUnitSettingsForm::TUnitSettingsForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("UnitSettingsForm"));
    setWindowTitle(QStringLiteral("Set Unit ID"));
    setModal(true);

    auto* label = new QLabel(QStringLiteral("Unit ID:"), this);
    EditUnitID = new QLineEdit(this);
    EditUnitID->setObjectName(QStringLiteral("EditUnitID"));
    EditUnitID->setMaxLength(32);  // the unit keeps 32 bytes
    EditUnitID->setMinimumWidth(260);
    label->setBuddy(EditUnitID);

    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonSave = new QPushButton(QStringLiteral("Save"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setDefault(true);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonSave, &QPushButton::clicked, this, &QDialog::accept);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(EditUnitID, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonSave);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace corvanta
