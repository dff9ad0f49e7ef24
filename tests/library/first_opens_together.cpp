// A program whose first library opens happen all at once, on many threads: each thread opens a
// new SQLite library of its own, and then the application ends. What Qt's SQL module sets up on
// its first use it takes down with the application, so a new application in the same process
// starts from its first use again: each round is one such application, and a round that leaves
// Qt's clean-up unable to finish never lets the program end.
//   first_opens_together FOLDER THREADS ROUNDS   exit 0 when every open succeeded, 1 otherwise

#include "count_library.h"
#include "library_url.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

namespace {

// One round: `threads` openers released together, each on a file of its own.
int OpenTogether(const QDir& folder, int round, int threads) {
    std::latch start(threads);
    std::atomic<int> failed{0};
    std::vector<std::thread> openers;
    for (int i = 0; i < threads; ++i)
        openers.emplace_back([&, i] {
            corvanta::LibraryUrl url;
            const QString path = folder.filePath(QStringLiteral("library-%1-%2.sqlite").arg(round).arg(i));
            const corvanta::Status parsed = corvanta::ParseLibraryUrl(QStringLiteral("sqlite:") + path, url);
            start.arrive_and_wait();
            corvanta::CountLibrary library;
            const corvanta::Status s = parsed.ok() ? library.Open(url) : parsed;
            if (!s.ok()) {
                std::fprintf(stderr, "round %d: %s\n", round, qPrintable(s.message()));
                failed.fetch_add(1);
            }
        });
    for (std::thread& t : openers) t.join();
    return failed.load();
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc == 4 ? std::atoi(argv[2]) : 0;
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 0;
    if (threads <= 0 || rounds <= 0) {
        std::fputs("usage: first_opens_together FOLDER THREADS ROUNDS\n", stderr);
        return 2;
    }
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication app(argc, argv);
        failed += OpenTogether(QDir(QString::fromLocal8Bit(argv[1])), round, threads);
    }
    return failed == 0 ? 0 : 1;
}
