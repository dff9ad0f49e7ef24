#include "upgrade_status_form.h"

#include "widget_helpers.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvanta {

TUpgradeStatusForm::TUpgradeStatusForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("UpgradeStatusForm"));
    setWindowTitle(QStringLiteral("Programming Device..."));
    setModal(false);

    auto makeLabel = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };

    StatusStaticText = makeLabel("StatusStaticText", QString());
    StatusStaticText->setWordWrap(true);
    StatusStaticText->setMinimumHeight(StatusStaticText->fontMetrics().height() * 2);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);

    CurBlockStaticText = makeLabel("CurBlockStaticText", QStringLiteral("0"));
    TotalBlocksStaticText = makeLabel("TotalBlocksStaticText", QStringLiteral("0"));
    CurByteStaticText = makeLabel("CurByteStaticText", QStringLiteral("0"));
    TotalBytesStaticText = makeLabel("TotalBytesStaticText", QStringLiteral("0 Bytes"));
    PercentStaticText = makeLabel("PercentStaticText", QStringLiteral("0%"));
    for (QLabel* number : {CurBlockStaticText, CurByteStaticText})
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PercentStaticText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* counters = new QGridLayout;
    counters->addWidget(new QLabel(QStringLiteral("Block:"), this), 0, 0);
    counters->addWidget(CurBlockStaticText, 0, 1);
    counters->addWidget(new QLabel(QStringLiteral("of"), this), 0, 2);
    counters->addWidget(TotalBlocksStaticText, 0, 3);
    counters->addWidget(CurByteStaticText, 1, 1);
    counters->addWidget(new QLabel(QStringLiteral("of"), this), 1, 2);
    counters->addWidget(TotalBytesStaticText, 1, 3);
    counters->addWidget(PercentStaticText, 0, 5, 2, 1);
    counters->setColumnMinimumWidth(1, 50);
    counters->setColumnStretch(4, 1);

    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setVisible(false);
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StatusStaticText);
    layout->addWidget(ProgressBar);
    layout->addLayout(counters);
    layout->addLayout(buttons);

    setMinimumWidth(360);
    AssignMnemonics(this);
}

void TUpgradeStatusForm::ShowUpgradeStart(const QString& caption, int blocksTotal, int bytesTotal) {
    setWindowTitle(caption);
    CancelButton->setText(QStringLiteral("&Cancel"));
    CancelButton->setVisible(false);
    StatusStaticText->clear();
    CurBlockStaticText->setText(QStringLiteral("0"));
    CurByteStaticText->setText(QStringLiteral("0"));
    ProgressBar->setRange(0, blocksTotal > 0 ? blocksTotal : 1);
    ProgressBar->setValue(0);
    PercentStaticText->setText(QStringLiteral("0%"));
    TotalBlocksStaticText->setText(QString::number(blocksTotal));
    TotalBytesStaticText->setText(QString::number(bytesTotal) + QStringLiteral(" Bytes"));
    show();
    raise();
    activateWindow();
}

void TUpgradeStatusForm::ShowUpgradeStatus(const QString& text) {
    StatusStaticText->setText(text);
    // "Upgrade complete." followed by the reason the unit must be reset: no further report comes.
    if (text.startsWith(QStringLiteral("Upgrade complete.  ")) && !CancelButton->isVisible())
        offerButton(QStringLiteral("Ok"));
}

void TUpgradeStatusForm::ShowUpgradeProgress(int blocksWritten, int bytesWritten) {
    const int maximum = ProgressBar->maximum();
    ProgressBar->setValue(std::min(ProgressBar->value() + 1, maximum));
    CurBlockStaticText->setText(QString::number(blocksWritten));
    CurByteStaticText->setText(QString::number(bytesWritten));
    const int percent = maximum > 0 ? static_cast<int>(static_cast<long long>(blocksWritten) * 100 / maximum) : 0;
    const QString percentText = QString::number(percent) + QLatin1Char('%');
    if (PercentStaticText->text() != percentText) PercentStaticText->setText(percentText);
}

void TUpgradeStatusForm::ShowUpgradeFailed() { offerButton(QStringLiteral("Ok")); }

void TUpgradeStatusForm::ShowUpgradeDone() {
    offerButton(QStringLiteral("Done"));
    done(QDialog::Accepted);
}

void TUpgradeStatusForm::RunEnded() {
    if (isVisible() && !CancelButton->isVisible()) offerButton(QStringLiteral("Ok"));
}

bool TUpgradeStatusForm::Programming() const { return isVisible() && !CancelButton->isVisible(); }

void TUpgradeStatusForm::offerButton(const QString& caption) {
    CancelButton->setText(QLatin1Char('&') + caption);
    CancelButton->setVisible(true);
    CancelButton->setDefault(true);
    CancelButton->setFocus();
}

void TUpgradeStatusForm::closeEvent(QCloseEvent* event) {
    // While programming runs, the window cannot be closed: it is the only sign of the run.
    if (Programming()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TUpgradeStatusForm::reject() {
    if (Programming()) return;
    QDialog::reject();
}

}  // namespace corvanta
