#include "install_lock.h"

namespace corvanta::updater {

InstallFolderLock::InstallFolderLock(const QString& folder) : lock_(folder + kLockName) {
    // An install may take longer than any fixed age; only a dead holder makes a lock stale.
    lock_.setStaleLockTime(0);
}

InstallFolderLock::Outcome InstallFolderLock::Take(int waitMs) {
    if (lock_.tryLock(waitMs)) return Outcome::Taken;
    return lock_.error() == QLockFile::LockFailedError ? Outcome::HeldByAnother : Outcome::CannotCreate;
}

}  // namespace corvanta::updater
