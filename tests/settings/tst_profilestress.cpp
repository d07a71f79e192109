// SPDX-License-Identifier: MIT
// Several processes saving one settings file at once, as instances of the widget closed
// together do, some of them killed with SIGKILL in the middle. After every round: the file
// holds the six values of one writer, never a mix, every other byte is as it was, and every
// writer that was not killed reported its save done.

#include "settings/cp1251.h"
#include "settings/inidocument.h"
#include "settings/profilefile.h"
#include "settings/profileint.h"
#include "settings/schema.h"

#include "files.h"
#include "fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <optional>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using settings::Schema;

namespace {

using Values = std::array<std::optional<int>, Schema.size()>;

// Each writer's values are its own, six to nine digits long: rewrites in place grow and
// shrink the file, where writers racing each other leave junk. Where a writer is killed on
// that path, all write nine: a kill between an in-place rewrite's write and its cut to a
// shorter length would leave the old file's last bytes behind, which no lock can prevent.
int valueOf(int round, int writer, std::size_t key, bool longest) {
    const int extraDigits = longest ? 3 : (round + writer) % 4;
    int value = 100000 + round * 100 + writer * 10 + int(key);
    for (int i = 0; i < extraDigits; ++i)
        value *= 10;
    return value;
}

QByteArray text(const std::optional<int> &value) {
    return QByteArray::number(*value);
}

// The program's six values amid lines it does not own.
QByteArray amidForeignLines(const Values &v) {
    return win1251(u"; Зорелік, спільна установка\r\n[Інше]\r\nTop=1\r\nКлюч = з пробілами \r\n\r\n"
                   u"[Розміщення вікна]\r\nTop=") +
           text(v[0]) + win1251(u"\r\n; між ключами\r\nLeft=") + text(v[1]) +
           "\r\nExtra=x y z\nWidth=" + text(v[2]) + "\r\nHeight=" + text(v[3]) +
           win1251(u"\r\n[Збереження параметрів: Відображати поверх вікон]\r\nOnTop=") +
           text(v[4]) +
           win1251(u"\r\nКоментар=тут\r\n[Збереження параметрів: Захват вікна до "
                   u"екрану]\r\nSnap=") +
           text(v[5]) + "\r\n[Tail]\r\nLast=1";
}

// Foreign lines only, the last without a line end: the writers add the program's sections.
const QByteArray foreignOnly = win1251(u"; чуже\r\n[Інше]\r\nA=1\r\n\r\n[Кінець]\r\nC=3");

// The lines a writer adds to a file without them, for the first values present.
QByteArray addedLines(const Values &v) {
    QByteArray lines;
    for (std::size_t i = 0; i < Schema.size() && v[i]; ++i) {
        const QString section = Schema[i].section.toString();
        if (i == 0 || Schema[i - 1].section != Schema[i].section)
            lines += '[' + win1251(section) + "]\r\n";
        lines += Schema[i].key.toString().toLatin1() + '=' + text(v[i]) + "\r\n";
    }
    return lines;
}

enum class Layout { AmidForeignLines, AddedToForeignLines, AddedToNothing };

QByteArray render(Layout layout, const Values &v) {
    switch (layout) {
    case Layout::AmidForeignLines:
        return amidForeignLines(v);
    case Layout::AddedToForeignLines:
        return v[0] ? foreignOnly + "\r\n" + addedLines(v) : foreignOnly;
    case Layout::AddedToNothing:
        return addedLines(v);
    }
    return {};
}

Values parse(const QByteArray &bytes) {
    const QList<std::optional<QByteArray>> texts =
        settings::IniDocument(bytes).values(settings::schemaKeys());
    Values values;
    for (std::size_t i = 0; i < Schema.size(); ++i) {
        if (texts[qsizetype(i)])
            values[i] = settings::parseProfileInt(*texts[qsizetype(i)]);
    }
    return values;
}

QString describe(const Values &values) {
    QStringList parts;
    for (std::size_t i = 0; i < Schema.size(); ++i)
        parts << Schema[i].key.toString() + u'=' +
                     (values[i] ? QString::number(*values[i]) : u"(none)"_s);
    return parts.join(u", ");
}

void sleepMicroseconds(long us) {
    const timespec pause{0, us * 1000};
    ::nanosleep(&pause, nullptr);
}

// About the time a save takes on tmpfs, with the others waiting for the lock.
constexpr quint32 SaveMicroseconds = 600;

// Waits for a byte on the pipe and takes it; false when the writer ended without one.
bool waitForByte(int fd) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 10000) != 1)
        return false;
    char byte;
    return ::read(fd, &byte, 1) == 1;
}

// Saves the six values in one save, as the widget does, telling with a byte when it starts and
// another when it is done; the exit status says whether it was.
[[noreturn]] void runWriter(const QString &path, int round, int writer, bool longest,
                            int progress) {
    int status = 0;
    QList<settings::IniValue> values;
    for (std::size_t i = 0; i < Schema.size(); ++i)
        values.append({Schema[i].section.toString(), Schema[i].key.toString(),
                       valueOf(round, writer, i, longest)});
    if (progress >= 0 && ::write(progress, "s", 1) != 1)
        status = 2;
    try {
        settings::ProfileFile(path).writeValues(values);
        if (progress >= 0 && ::write(progress, "d", 1) != 1)
            status = 2;
    } catch (const settings::WriteError &) {
        status = 1;
    }
    ::_exit(status);
}

} // namespace

class TestProfileStress : public QObject {
    Q_OBJECT

private slots:
    void writersAtOnce_data();
    void writersAtOnce();
};

void TestProfileStress::writersAtOnce_data() {
    QTest::addColumn<int>("writers");
    QTest::addColumn<bool>("inPlace");

    for (const bool inPlace : {false, true}) {
        for (const int writers : {2, 4})
            QTest::addRow("%d writers, %s", writers, inPlace ? "in place" : "replacing")
                << writers << inPlace;
    }
}

void TestProfileStress::writersAtOnce() {
    QFETCH(int, writers);
    QFETCH(bool, inPlace);

    const int rounds = qEnvironmentVariableIsSet("ZORELIK_STRESS_ROUNDS")
                           ? qEnvironmentVariableIntValue("ZORELIK_STRESS_ROUNDS")
                           : 500;
    QVERIFY(rounds > 0 && rounds < 900); // six digits per value
    const quint32 seed = qEnvironmentVariableIsSet("ZORELIK_TEST_SEED")
                             ? quint32(qEnvironmentVariableIntValue("ZORELIK_TEST_SEED"))
                             : QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);

    // tmpfs when there is one: the writers sync every file they commit.
    QTemporaryDir temp(QDir(u"/dev/shm"_s).exists()
                           ? u"/dev/shm/zorelik-stress-XXXXXX"_s
                           : QDir::tempPath() + u"/zorelik-stress-XXXXXX"_s);
    QVERIFY(temp.isValid());
    const QString folder = temp.filePath(u"Зорелік"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/зорелік.ini"_s;

    Values current;
    for (std::size_t i = 0; i < Schema.size(); ++i)
        current[i] = valueOf(0, 9, i, false);
    Layout layout = Layout::AmidForeignLines;
    QVERIFY(writeFile(path, render(layout, current)));
    QStringList names{u"зорелік.ini"_s};
    if (inPlace) {
        // A shared install: the folder takes no new file. Root may add files to any folder;
        // a second name makes it write in place all the same.
        setMode(folder, 0555);
        if (permissionIgnored(folder, W_OK)) {
            setMode(folder, 0755);
            QCOMPARE(::link(QFile::encodeName(path).constData(),
                            QFile::encodeName(folder + u"/друге.ini"_s).constData()),
                     0);
            names << u"друге.ini"_s;
        }
    }
    names.sort();
    const auto restoreFolder = qScopeGuard([&] { setMode(folder, 0755); });

    int kills = 0, roundsWithTemps = 0, killedBeforeDone = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 1; round <= rounds; ++round) {
        // Now and then the program's lines start missing, or, where the folder takes new
        // files, the whole file.
        if (round % 20 == 0) {
            current = {};
            if (!inPlace && round % 40 == 0) {
                layout = Layout::AddedToNothing;
                QVERIFY(QFile::remove(path));
            } else {
                layout = Layout::AddedToForeignLines;
                QVERIFY(writeFile(path, foreignOnly)); // on the same file: in place
            }
        }

        const int victim = round % 3 == 1 ? int(rng.bounded(writers)) : -1;
        const bool longest = inPlace && victim >= 0;
        int progress[2] = {-1, -1};
        QCOMPARE(::pipe2(progress, O_CLOEXEC | O_NONBLOCK), 0);
        const auto closeProgress = qScopeGuard([&] {
            ::close(progress[0]);
            ::close(progress[1]);
        });
        std::array<pid_t, 4> pids{};
        for (int w = 0; w < writers; ++w) {
            pids[w] = ::fork();
            QVERIFY(pids[w] >= 0);
            if (pids[w] == 0)
                runWriter(path, round, w, longest, w == victim ? progress[1] : -1);
        }
        if (victim >= 0) {
            // At some moment of its save or after it: kills land inside every step of a save.
            QVERIFY(waitForByte(progress[0]));
            sleepMicroseconds(long(rng.bounded(SaveMicroseconds)));
            ::kill(pids[victim], SIGKILL);
            ++kills;
        }
        const QString ctx = u"seed %1, round %2"_s.arg(seed).arg(round);
        for (int w = 0; w < writers; ++w) {
            int status = 0;
            QCOMPARE(::waitpid(pids[w], &status, 0), pids[w]);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            QVERIFY2((WIFEXITED(status) && WEXITSTATUS(status) == 0) || (w == victim && killed),
                     qPrintable(ctx + u": writer %1 failed, status %2"_s.arg(w).arg(status)));
        }

        if (victim >= 0) {
            char done;
            if (::read(progress[0], &done, 1) != 1)
                ++killedBeforeDone;
        }

        const QByteArray bytes = QFile::exists(path) ? readFile(path) : QByteArray();
        const Values got = parse(bytes);
        bool oneWriters = false;
        for (int w = 0; w < writers && !oneWriters; ++w) {
            oneWriters = true;
            for (std::size_t i = 0; i < Schema.size(); ++i)
                oneWriters = oneWriters && got[i] == valueOf(round, w, i, longest);
        }
        QVERIFY2(oneWriters,
                 qPrintable(ctx + u": not the values of one writer: "_s + describe(got)));
        QVERIFY2(bytes == render(layout, got),
                 qPrintable(ctx + u": other bytes changed, lost or doubled; the file holds\n"_s +
                            settings::fromCp1251(bytes)));
        QStringList found = entriesOf(folder);
        found.sort();
        if (found != names) {
            ++roundsWithTemps;
            // Only a writer killed while it saved leaves a file, which the next save removes.
            QVERIFY2(victim >= 0 && !inPlace,
                     qPrintable(ctx + u": files left: "_s + found.join(u", ")));
        }
        current = got;
    }
    qInfo("%d writers, %s, seed %u: %d rounds in %.1f s; %d writers killed, %d of them before "
          "their save was done; temporary files left by %d kills, removed by the next round",
          writers, inPlace ? "in place" : "replacing", seed, rounds,
          double(clock.elapsed()) / 1000.0, kills, killedBeforeDone, roundsWithTemps);
}

QTEST_GUILESS_MAIN(TestProfileStress)
#include "tst_profilestress.moc"
