#pragma once
// One running copy of Relaynor per user: the first copy listens on a local socket named after
// "RelaynorMutex" and the user; a later copy asks it to come to the front and ends. A name left
// behind by a copy that crashed is cleared when nobody answers on it.

#include <QObject>
#include <QString>

class QLocalServer;

namespace corvanta::updater {

class SingleCopy : public QObject {
    Q_OBJECT
public:
    // "RelaynorMutex-" followed by the user's login name (letters, digits, "-" and "_").
    static QString DefaultName();

    explicit SingleCopy(QString name = DefaultName(), QObject* parent = nullptr);

    // True when this copy is the first; false when another one runs (it has been asked to come
    // to the front). When the name cannot be taken at all, this copy runs alone (true).
    bool Start();

signals:
    void activationRequested();

private:
    bool AskRunningCopy() const;

    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace corvanta::updater
