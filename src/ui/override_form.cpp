#include "override_form.h"

#include "widget_helpers.h"

#include "decoder.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <optional>

namespace corvanta {

namespace {

QLineEdit* makeNumberEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(2);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), edit));
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 14);
    return edit;
}

std::optional<int> fieldNumber(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

TOverrideForm::TOverrideForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("OverrideForm"));
    setWindowTitle(QStringLiteral("Override Date/Time"));
    setModal(true);

    auto* text = new QLabel(QStringLiteral("This unit's start date/time has been corrupted and is invalid.  Please "
                                           "enter in the date/time of when the unit data was last cleared from the "
                                           "unit."),
                            this);
    text->setWordWrap(true);
    text->setFixedWidth(360);

    EditMonth = makeNumberEdit(this, "EditMonth");
    EditDay = makeNumberEdit(this, "EditDay");
    EditYear = makeNumberEdit(this, "EditYear");
    EditHour = makeNumberEdit(this, "EditHour");
    EditMinutes = makeNumberEdit(this, "EditMinutes");
    EditSeconds = makeNumberEdit(this, "EditSeconds");

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    struct Row {
        const char* label;
        QLineEdit* edit;
        const char* note;
    };
    const Row dateRows[] = {
        {"Month:", EditMonth, nullptr}, {"Day:", EditDay, nullptr}, {"Year:", EditYear, "(as two digits)"}};
    const Row timeRows[] = {
        {"Hour:", EditHour, "(0 to 23)"}, {"Minutes:", EditMinutes, nullptr}, {"Seconds:", EditSeconds, nullptr}};
    auto addRows = [&](const Row(&rows)[3], int column) {
        for (int i = 0; i < 3; ++i) {
            auto* label = new QLabel(QString::fromLatin1(rows[i].label), this);
            label->setBuddy(rows[i].edit);
            fields->addWidget(label, i, column, Qt::AlignRight);
            fields->addWidget(rows[i].edit, i, column + 1);
            if (rows[i].note) {
                auto* note = new QLabel(QString::fromLatin1(rows[i].note), this);
                note->setEnabled(false);
                fields->addWidget(note, i, column + 2);
            }
        }
    };
    addRows(dateRows, 0);
    addRows(timeRows, 4);
    fields->setColumnMinimumWidth(3, 24);
    fields->setColumnStretch(7, 1);

    ButtonContinue = new QPushButton(QStringLiteral("Continue"), this);
    ButtonContinue->setObjectName(QStringLiteral("ButtonContinue"));
    ButtonContinue->setDefault(true);
    connect(ButtonContinue, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonContinue);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    AssignMnemonics(this);
}

StartTimeOverride TOverrideForm::Override() const {
    return MakeStartTimeOverride(fieldNumber(EditMonth), fieldNumber(EditDay), fieldNumber(EditYear),
                                 fieldNumber(EditHour), fieldNumber(EditMinutes), fieldNumber(EditSeconds));
}

void TOverrideForm::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace corvanta
