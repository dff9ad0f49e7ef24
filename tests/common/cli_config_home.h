#pragma once
// Points XDG_CONFIG_HOME at a folder of the test's own while it lives, so that the corvanta-cli
// processes a test starts read the test's settings (Corvanta.ini), never the user's; the earlier
// value comes back when it ends.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace corvanta::testing_cli {

class ScopedConfigHome {
public:
    explicit ScopedConfigHome(const QString& folder)
        : had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), saved_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    }
    ~ScopedConfigHome() {
        if (had_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

private:
    bool had_;
    QByteArray saved_;
};

}  // namespace corvanta::testing_cli
