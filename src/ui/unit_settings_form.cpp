/*
 * The constructor builds the whole dialog; after that, text only passes into and out of the line
 * edit. Nothing is checked, trimmed or sent to the unit here.
 */
#include "unit_settings_form.h"

#include "widget_helpers.h"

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

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(EditUnitID, 1);

    QHBoxLayout* buttons = MakeCancelSaveRow(this, &ButtonCancel, &ButtonSave, true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The dialog takes the size its contents need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Has to come after the buttons are made, as it only finds existing ones. Here it yields Alt+C
    // and Alt+S.
    AssignMnemonics(this);
}

void TUnitSettingsForm::SetUnitId(const QString& text) {
    EditUnitID->setText(text);
    // Must follow setText, which drops any selection.
    EditUnitID->selectAll();
    EditUnitID->setFocus();
}

QString TUnitSettingsForm::UnitId() const { return EditUnitID->text(); }

}  // namespace corvanta
