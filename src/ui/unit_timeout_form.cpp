/*
 * Shows the timeouts as a combo box and translates between minutes and the selected index through
 * the TimeoutList helpers. The form keeps no minutes of its own: the selection is its only state.
 */
#include "unit_timeout_form.h"

#include "unit_panel_text.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanta {

TUnitTimeoutForm::TUnitTimeoutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("UnitTimeoutForm"));
    setWindowTitle(QStringLiteral("Change Unit Timeout"));
    setModal(true);

    auto* text = new QLabel(QStringLiteral("After there are no key presses for this amount of time the "
                                           "unit will automatically turn off."),
                            this);
    text->setWordWrap(true);
    // A wrapped label's height depends on its width, so the width is pinned for the fixed-size
    // layout to settle on one size.
    text->setFixedWidth(300);

    auto* label = new QLabel(QStringLiteral("Timeout:"), this);
    ComboBoxTimeout = new QComboBox(this);
    ComboBoxTimeout->setObjectName(QStringLiteral("ComboBoxTimeout"));
    ComboBoxTimeout->setEditable(false);
    // Only the index is exchanged later, so these entries must stay in the order TimeoutListIndex
    // and TimeoutListMinutes use.
    ComboBoxTimeout->addItems(TimeoutListEntries());
    ComboBoxTimeout->setMinimumWidth(140);
    label->setBuddy(ComboBoxTimeout);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(ComboBoxTimeout);
    field->addStretch(1);

    QHBoxLayout* buttons = MakeCancelSaveRow(this, &ButtonCancel, &ButtonSave, true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(4);
    layout->addLayout(field);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AssignMnemonics(this);
}

void TUnitTimeoutForm::SetMinutes(int minutes) { ComboBoxTimeout->setCurrentIndex(TimeoutListIndex(minutes)); }

// Filling an empty combo box selects its first entry, so without a SetMinutes call this gives that
// entry's minutes.
int TUnitTimeoutForm::Minutes() const { return TimeoutListMinutes(ComboBoxTimeout->currentIndex()); }

}  // namespace corvanta
