#pragma once
// Shared pieces of the window tests: a settings folder of their own, a recorder that answers the
// window's questions, and a sample unit.

#include "main_form.h"
#include "preferences_form.h"
#include "settings.h"
#include "unit_info.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>

namespace corvanta::testing {

// Settings, documents and data folders inside one temporary folder.
inline SettingsLocation TempLocation(const QTemporaryDir& dir) {
    SettingsLocation location;
    location.iniPath = dir.filePath(QStringLiteral("config/Corvanta/Corvanta.ini"));
    location.programFile = dir.filePath(QStringLiteral("bin/corvanta"));
    location.commonAppDataDir = dir.filePath(QStringLiteral("common"));
    location.documentsDir = dir.filePath(QStringLiteral("documents"));
    location.xdgDataHome = dir.filePath(QStringLiteral("share"));
    location.runDesktopDatabaseTools = false;
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    return location;
}

// Records every question and answers from a queue (No when the queue is empty).
struct QuestionRecorder {
    struct Question {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    std::vector<Question> asked;
    std::deque<QMessageBox::StandardButton> answers;
    std::function<void()> whileAsking;  // runs inside the question, as a modal box would

    TMainForm::AskFunction Function() {
        return [this](QWidget*, const QString& title, const QString& text, QMessageBox::Icon icon) {
            asked.push_back({title, text, icon});
            if (whileAsking) whileAsking();
            if (answers.empty()) return QMessageBox::No;
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
    int Count(const QString& title) const {
        int n = 0;
        for (const Question& q : asked) n += q.title == title ? 1 : 0;
        return n;
    }
};

// A unit as the thread would have read it.
inline UnitInfo SampleUnit(const char* firmware = "V3.08", int buttons = 18) {
    UnitInfo info;
    std::strcpy(info.model, "Quadrelite      ");
    std::strcpy(info.firmwareVersion, firmware);
    std::strcpy(info.serialNumber, "QL24-01873");
    std::strcpy(info.unitId, "Main St & 5th Ave");
    info.buttonCount = static_cast<uint8_t>(buttons);
    info.unitHour = 14;
    info.unitMinute = 7;
    info.unitDay = 5;
    info.unitMonth = 3;
    info.unitYear = 15;
    info.startDay = 4;
    info.startMonth = 3;
    info.startYear = 15;
    info.memorySizeCode = 4;
    info.fullPages = 100;
    info.lastPageBytes = 10;
    info.infoReadTime = QDateTime(QDate(2015, 3, 5), QTime(14, 8, 31));
    return info;
}

// The child named `name` of `parent`: windows keep their controls private, tests find them by
// object name. Fails the test when there is none.
template <class T>
T* Child(const QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no child named " << name;
    return child;
}

// Processes events until `done` holds or `timeoutMs` have passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Runs `action` on the modal dialog of type T as soon as it is shown (within `timeoutMs`).
template <typename T>
void WhenDialogShown(std::function<void(T*)> action, int timeoutMs = 5000) {
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, started, timeoutMs] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(dialog);
        } else if (started->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Opens the preferences from the main window's button; `inDialog` runs on the open dialog.
inline void RunPreferences(TMainForm& form, const std::function<void(TPreferencesForm*)>& inDialog) {
    bool ran = false;
    // Lives no longer than this call, so that it can answer no later dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        ran = true;
        inDialog(dialog);
    });
    poll.start(10);
    QPushButton* button = Child<QPushButton>(&form, "ButtonPreferences");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_TRUE(ran) << "the dialog was not shown";
}

}  // namespace corvanta::testing
