/*
 * Builds the modal "What's New" dialog and fills its read-only text box from the change log.
 * ShowChangesSince is the entry point: it reads the log first, and only when that succeeds does it
 * create the form, pass it the entries newer than the previous version and run it until the user
 * closes it. ShowChanges writes through a text cursor, so each entry keeps its own character
 * format within one document.
 */
#include "help_form.h"

#include "widget_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace corvanta {

THelpForm::THelpForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Corvanta Help - What's New"));
    setModal(true);

    LabelTitle = new QLabel(QStringLiteral("What's New"), this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = LabelTitle->font();
    titleFont.setBold(true);
    // The title grows in proportion to the dialog's own font: a 10 point font gives a 14 point
    // title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    LabelTitle->setFont(titleFont);

    RichEditHelpText = new QTextEdit(this);
    RichEditHelpText->setObjectName(QStringLiteral("RichEditHelpText"));
    RichEditHelpText->setReadOnly(true);
    RichEditHelpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The entries carry their own colours: keep the box white whatever the desktop's theme.
    QPalette palette = RichEditHelpText->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    RichEditHelpText->setPalette(palette);

    ButtonClose = MakeButton(this, "ButtonClose", QStringLiteral("Close"));
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelTitle);
    // The stretch of 1 gives the text box the extra height when the dialog is enlarged; title and
    // button row keep theirs.
    layout->addWidget(RichEditHelpText, 1);
    layout->addLayout(buttons);
    resize(560, 440);
    AssignMnemonics(this);
}

// Clears the box first, so a second call replaces the earlier text instead of adding to it.
void THelpForm::ShowChanges(const QString& previousVersion, const std::vector<ChangeLogEntry>& entries) {
    RichEditHelpText->clear();
    QTextCursor cursor(RichEditHelpText->document());
    cursor.movePosition(QTextCursor::End);

    // The black is set explicitly, as with the entries, so the heading does not depend on the
    // palette.
    QTextCharFormat heading;
    heading.setForeground(QColor(0, 0, 0));
    heading.setFontWeight(QFont::Bold);
    cursor.insertText(ChangesSinceHeading(previousVersion), heading);
    cursor.insertText(QStringLiteral("\n\n"), heading);

    for (const ChangeLogEntry& entry : entries) {
        const RgbColour colour = ChangeKindColour(entry.kind);
        QTextCharFormat format;
        format.setForeground(QColor(colour.red, colour.green, colour.blue));
        format.setFontWeight(QFont::Normal);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(entry.text, format);
        cursor.insertText(QStringLiteral("\n\n"), format);
    }

    // Inserting has left the writing cursor at the end. Setting a fresh cursor at the start as the
    // box's own makes a long list open at its heading.
    QTextCursor start(RichEditHelpText->document());
    start.movePosition(QTextCursor::Start);
    RichEditHelpText->setTextCursor(start);
}

QString THelpForm::Text() const { return RichEditHelpText->toPlainText(); }

// A log that can be read but holds nothing newer still opens the window, with the heading alone,
// and returns true. Since exec() blocks, the form can live on the stack.
bool ShowChangesSince(QWidget* parent, const QString& programDir, const QString& previousVersion) {
    const std::optional<QStringList> lines = ReadChangeLog(ChangeLogPath(programDir));
    if (!lines) return false;
    THelpForm form(parent);
    form.ShowChanges(previousVersion, ChangesSince(*lines, previousVersion));
    form.exec();
    return true;
}

}  // namespace corvanta
