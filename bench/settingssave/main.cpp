// SPDX-License-Identifier: MIT
// What one save of the settings file costs: wall time per save (median of the runs) for the
// ways a save can go, and how long a save waits when another process holds the file's lock.
// Prints figures only; nothing here passes or fails.
//
//   bench_settingssave [folder] [runs]     folder: default the temporary folder; runs: 50

#include "settings/profilefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QString placement = QStringLiteral("Розміщення вікна");
const QString onTop = QStringLiteral("Збереження параметрів: Відображати поверх вікон");
const QString snap = QStringLiteral("Збереження параметрів: Захват вікна до екрану");

QList<settings::IniValue> sixValues(int seed) {
    return {{placement, QStringLiteral("Top"), 400 + seed % 100},
            {placement, QStringLiteral("Left"), 500 + seed % 100},
            {placement, QStringLiteral("Width"), 115},
            {placement, QStringLiteral("Height"), 117},
            {onTop, QStringLiteral("OnTop"), seed % 2},
            {snap, QStringLiteral("Snap"), 0}};
}

long peakRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Median milliseconds of runs calls of save(run).
double medianMs(int runs, const std::function<void(int)> &save) {
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        save(run);
        times.append(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char *what, double ms) {
    std::printf("%-58s %9.3f ms   peak RSS %ld KiB\n", what, ms, peakRssKiB());
    std::fflush(stdout);
}

// A child that holds a shared lock on path until killed, as anyone who may read it can.
pid_t holdSharedLock(const QString &path) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0 || ::write(ready[1], "l", 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    char byte;
    if (pid < 0 || ::read(ready[0], &byte, 1) != 1)
        return -1;
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = args.size() > 1 ? args[1] : QDir::tempPath();
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 50;
    QTemporaryDir temp(base + QStringLiteral("/zorelik-bench-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder in %s\n", qPrintable(base));
        return 1;
    }
    const QString path = temp.filePath(QStringLiteral("zorelik.ini"));
    settings::ProfileFile file(path);
    std::printf("settings saves in %s, median of %d runs\n", qPrintable(base), runs);

    file.writeValues(sixValues(0));
    report("one save, values changed (replaced)",
           medianMs(runs, [&](int run) { file.writeValues(sixValues(run + 1)); }));
    report("six saves of one value each, values changed", medianMs(runs, [&](int run) {
               for (const settings::IniValue &value : sixValues(run + 1000))
                   file.writeValues({value});
           }));
    report("one save, nothing changed",
           medianMs(runs, [&](int) { file.writeValues(sixValues(7)); }));

    const QString second = temp.filePath(QStringLiteral("second.ini"));
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()) == 0) {
        report("one save, values changed, in place (two names)",
               medianMs(runs, [&](int run) { file.writeValues(sixValues(run + 1)); }));
        QFile::remove(second);
    }

    // Attributes up to the limit are copied to the new file; far more, as no real settings
    // file carries, keep the file in place.
    const QByteArray value(64 * 1024, 'x');
    int attributes = 0;
    for (const int count : {15, 40}) {
        while (attributes < count &&
               ::setxattr(QFile::encodeName(path).constData(),
                          ("user.bench" + QByteArray::number(attributes)).constData(),
                          value.constData(), size_t(value.size()), 0) == 0)
            ++attributes;
        if (attributes < count) {
            std::printf("%-58s skipped: the file system takes no %d attributes of 64 KiB\n",
                        "one save, large attributes", count);
            break;
        }
        const QByteArray what =
            "one save, values changed, " + QByteArray::number(count) + " attributes of 64 KiB";
        report(what.constData(),
               medianMs(runs, [&](int run) { file.writeValues(sixValues(run + 1)); }));
    }
    QFile::remove(path);
    file.writeValues(sixValues(0));

    // The wait for a lock another process holds, then the save goes ahead without it. The
    // save replaces the file, so each wait gets a holder of its own.
    for (const auto wait : {std::chrono::milliseconds(100), settings::SessionEndLockWait}) {
        const pid_t holder = holdSharedLock(path);
        if (holder <= 0)
            break;
        const QByteArray what = "one save, another process holds a shared lock, wait " +
                                QByteArray::number(qint64(wait.count())) + " ms";
        report(what.constData(), medianMs(1, [&](int) { file.writeValues(sixValues(3), wait); }));
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        file.writeValues(sixValues(4));
    }
    return 0;
}
