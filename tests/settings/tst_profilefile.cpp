// SPDX-License-Identifier: MIT
#include "settings/fileio.h"
#include "settings/profilefile.h"

#include "files.h"
#include "fixtures.h"
#include "messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using settings::ProfileFile;
using settings::UniqueFd;
using settings::WriteError;

// Checks how ProfileFile reads and saves settings by running it on real files, then looking at
// bytes, permissions, inode numbers and folder contents with plain system calls. Functions ending
// in _data fill a table, and Qt Test runs the test of the same name once per row, with init and
// cleanup around each row, so rows share nothing but the code under test. makePath turns a row's
// text into an awkward path for the tests of unusable files. The inode number tells the two ways
// of saving apart: it changes when a new file takes the old one's place and stays when the file is
// rewritten in place.
class TestProfileFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeCreatesFreshFile();
    void savesAsValuesOneByOne_data();
    void savesAsValuesOneByOne();
    void readsValues_data();
    void readsValues();
    void readsDefaultWhenUnusable_data();
    void readsDefaultWhenUnusable();
    void readsUpToTheSizeLimit_data();
    void readsUpToTheSizeLimit();
    void failedWriteLeavesPathAlone_data();
    void failedWriteLeavesPathAlone();
    void writesThroughSymlink_data();
    void writesThroughSymlink();
    void keepsPermissions_data();
    void keepsPermissions();
    void writesInPlaceInReadOnlyFolder();
    void rereadsFileForEveryCall();
    void writesEveryNameOfAFile();
    void capHoldsForWrites_data();
    void capHoldsForWrites();
    void waitsForTheLock_data();
    void waitsForTheLock();
    void foreignLockHolder_data();
    void foreignLockHolder();
    void keepsFileFlags_data();
    void keepsFileFlags();
    void largeAttributesStayInPlace_data();
    void largeAttributesStayInPlace();
    void unknownPathFailsToWrite();

private:
    // Returns an empty string when the process is not bound by permission bits, as root is not;
    // the calling test then skips the row.
    QString makePath(const QString &kind);

    // Optional, since a QTemporaryDir cannot be assigned anew: init builds one for the row and
    // cleanup destroys it at a chosen moment.
    std::optional<QTemporaryDir> m_temp;
    QString m_dir; // with a Cyrillic name, to check the error text's encoding
};

namespace {

// Ends its lines with LF alone, so the tests can tell kept lines from added ones, which end with
// CRLF. The placement section comes last, so a key missing from it lands at the very end of the
// file.
const QByteArray userLines = win1251(u"; written by hand\n"
                                     u"[Розміщення вікна]\n"
                                     u"Top=1\n");

} // namespace

void TestProfileFile::init() {
    m_temp.emplace();
    QVERIFY(m_temp->isValid());
    m_dir = m_temp->filePath(u"Зорелік"_s);
    QVERIFY(QDir().mkdir(m_dir));
}

void TestProfileFile::cleanup() {
    // Give back permissions taken away so that the folder can be removed.
    for (const QString &path : {m_dir, m_dir + u"/зорелік.ini"_s})
        ::chmod(QFile::encodeName(path).constData(), 0700);
    // Has to follow the chmod calls: entries of a folder left at mode 0555 cannot be unlinked, and
    // the temporary folder would stay behind.
    m_temp.reset();
}

// The kind is also the row's name in the calling tests. Permissions changed here, on the file or
// on m_dir, last until cleanup.
QString TestProfileFile::makePath(const QString &kind) {
    const QString path = m_dir + u"/зорелік.ini"_s;
    // Ends the whole run on failure, as QVERIFY returns without a value and so does not fit a
    // function that returns a QString.
    const auto fixture = [&path](const QByteArray &bytes) {
        if (!writeFile(path, bytes))
            qFatal("no fixture at %s", qPrintable(path));
    };
    // Nothing to prepare: init has just made the folder, and it is empty.
    if (kind == u"missing file") {
    } else if (kind == u"missing folder") {
        // The parent folder is missing too, so creating the file alone cannot succeed.
        return m_dir + u"/нема/зорелік.ini"_s;
    } else if (kind == u"folder") {
        QDir().mkdir(path);
    } else if (kind == u"symlink loop") {
        // The first link names itself and the second leads to it, so the kernel gives up following
        // them with ELOOP.
        symlink("loop.ini", m_dir + u"/loop.ini"_s);
        symlink("loop.ini", path);
    } else if (kind == u"dangling symlink") {
        // The folder "gone" is never made, so the link leads to neither a file nor a place for
        // one.
        symlink("gone/target.ini", path);
    } else if (kind == u"FIFO") {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    } else if (kind == u"file over 64 MiB") {
        // Sparse: holds "Top=1" at its start, yet costs no disk space.
        fixture(userLines);
        // The size is 2147483648 bytes, which does not fit an int; the cast makes the shift happen
        // in 64 bits.
        QFile::resize(path, qint64(2) << 30);
    } else if (kind == u"empty file") {
        fixture({});
    } else if (kind == u"unreadable file") {
        fixture(userLines);
        // The owner may write but not read, so the lines already in the file cannot be fetched.
        setMode(path, 0200);
        if (permissionIgnored(path, R_OK))
            return {};
    } else if (kind == u"read-only file") {
        fixture(userLines);
        setMode(path, 0444);
        if (permissionIgnored(path, W_OK))
            return {};
    } else if (kind == u"read-only folder, missing file") {
        // Takes away the right to add names to the folder; the file itself is left out, so a save
        // would have to create it.
        setMode(m_dir, 0555);
        if (permissionIgnored(m_dir, W_OK))
            return {};
    } else {
        // Catches a mistyped row name, which would otherwise test a plain missing file and might
        // pass.
        qFatal("unknown kind");
    }
    return path;
}

void TestProfileFile::writeCreatesFreshFile() {
    const QString path = m_dir + u"/зорелік.ini"_s;
    ProfileFile file(path);
    QCOMPARE(file.shownPath(), path);
    file.writeValues(designValues());
    QCOMPARE(readFile(path), designStateFile());
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    // A new file gets the usual permissions of any program's file: with a umask of 022 that is
    // 0644.
    QCOMPARE(modeOf(path), 0666 & ~umask);
}

void TestProfileFile::savesAsValuesOneByOne_data() {
    // The marker is needed because an empty array already stands for a file that exists with no
    // bytes in it.
    QTest::addColumn<QByteArray>("start"); // "(none)": no file
    QTest::addColumn<QByteArray>("expected");

    // Saved: Top=10, Left=-20, Width=115, Height=117, OnTop=0, Snap=1.
    const QByteArray added = win1251(u"[Розміщення вікна]\r\nTop=10\r\nLeft=-20\r\nWidth=115\r\n"
                                     u"Height=117\r\n"
                                     u"[Збереження параметрів: Відображати поверх вікон]\r\n"
                                     u"OnTop=0\r\n"
                                     u"[Збереження параметрів: Захват вікна до екрану]\r\n"
                                     u"Snap=1\r\n");
    QTest::newRow("no file") << QByteArray("(none)") << added;
    QTest::newRow("empty file") << QByteArray() << added;
    // The unfinished line "A=1" first gets its CRLF; without it the first new section heading
    // would be glued to the value.
    QTest::newRow("foreign lines, the last without a line end")
        << win1251(u"; чуже\r\n[Інше]\r\nA=1") << win1251(u"; чуже\r\n[Інше]\r\nA=1\r\n") + added;
    // Sections that are missing go to the end of the file, here after the foreign section, in the
    // order of the saved values.
    QTest::newRow("sections missing")
        << win1251(u"[Розміщення вікна]\r\nTop=1\r\nLeft=2\r\nWidth=3\r\nHeight=4\r\n"
                   u"[Кінець]\r\nC=3\r\n")
        << win1251(u"[Розміщення вікна]\r\nTop=10\r\nLeft=-20\r\nWidth=115\r\nHeight=117\r\n"
                   u"[Кінець]\r\nC=3\r\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\nOnTop=0\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\nSnap=1\r\n");
    // A missing key goes after the section's last line that is not blank; the keys there
    // keep their order.
    QTest::newRow("keys missing, foreign lines between")
        << win1251(u"[Розміщення вікна]\r\nHeight=4\r\n; мій коментар\r\nTop=1\r\n\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\nSnap=0\r\n")
        << win1251(u"[Розміщення вікна]\r\nHeight=117\r\n; мій коментар\r\nTop=10\r\n"
                   u"Left=-20\r\nWidth=115\r\n\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\nSnap=1\r\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\nOnTop=0\r\n");
    // A changed line keeps its own line end and an added one gets CRLF: "Top=1" stays an LF line
    // as "Top=10", while the new "Width=115" ends with CRLF in the same section.
    QTest::newRow("LF only")
        << win1251(u"[Розміщення вікна]\nTop=1\nLeft=2\n[Інше]\nA=1\n")
        << win1251(u"[Розміщення вікна]\nTop=10\nLeft=-20\nWidth=115\r\nHeight=117\r\n"
                   u"[Інше]\nA=1\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\nOnTop=0\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\nSnap=1\r\n");
    // Only the first section of a name counts, and in it the first key of a name.
    QTest::newRow("duplicates")
        << win1251(u"[Розміщення вікна]\r\nTop=1\r\nTop=2\r\n[розміщення ВІКНА]\r\nLeft=3\r\n")
        << win1251(u"[Розміщення вікна]\r\nTop=10\r\nTop=2\r\nLeft=-20\r\nWidth=115\r\n"
                   u"Height=117\r\n[розміщення ВІКНА]\r\nLeft=3\r\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\nOnTop=0\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\nSnap=1\r\n");
    // Blanks around names and values stay, but the value itself is written anew in plain decimal
    // even when the number is the same: $A becomes 10, 0x73 becomes 115 (7 * 16 + 3), and the
    // quotes around -20 go.
    QTest::newRow("blanks, letter case and other forms of a value")
        << win1251(u"[ РОЗМІЩЕННЯ вікна ]\r\n top = $A \r\nLEFT=\"-20\"\r\nWidth=0x73\r\n"
                   u"Height=117\r\n")
        << win1251(u"[ РОЗМІЩЕННЯ вікна ]\r\n top = 10 \r\nLEFT=-20\r\nWidth=115\r\n"
                   u"Height=117\r\n"
                   u"[Збереження параметрів: Відображати поверх вікон]\r\nOnTop=0\r\n"
                   u"[Збереження параметрів: Захват вікна до екрану]\r\nSnap=1\r\n");
}

// One save gives the bytes that six saves of one value each give.
void TestProfileFile::savesAsValuesOneByOne() {
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, expected);

    const QList<settings::IniValue> values = sixValues(10, -20, 115, 117, false, true);
    const QString path = m_dir + u"/зорелік.ini"_s;
    // Starts from the same bytes as the first file, so any difference at the end comes from the
    // way of saving.
    const QString onePath = m_dir + u"/по-одному.ini"_s;
    if (start != "(none)") {
        QVERIFY(writeFile(path, start));
        QVERIFY(writeFile(onePath, start));
    }
    ProfileFile(path).writeValues(values);
    // Builds a new ProfileFile for each value, so nothing but the file on disk carries over from
    // one save to the next.
    for (const settings::IniValue &value : values)
        ProfileFile(onePath).writeValues({value});
    QCOMPARE(readFile(path), expected);
    QCOMPARE(readFile(onePath), expected);
}

void TestProfileFile::readsValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");

    QTest::newRow("decimal") << u"1"_s << 1 << true;
    QTest::newRow("zero") << u"0"_s << 0 << false;
    QTest::newRow("five") << u"5"_s << 5 << true;
    QTest::newRow("negative") << u"-2000"_s << -2000 << true;
    // A dollar sign marks hexadecimal: $20 is 2 * 16 = 32.
    QTest::newRow("hex") << u"$20"_s << 32 << true;
    // All 32 bits set is accepted and read as a signed number, which gives -1 and not an
    // out-of-range default.
    QTest::newRow("all ones") << u"$FFFFFFFF"_s << -1 << true;
    // Written as a subtraction because 2147483648 does not fit an int: the plain literal would
    // have a wider type than the column, which Qt Test refuses.
    QTest::newRow("smallest") << u"-2147483648"_s << -2147483647 - 1 << true;
    QTest::newRow("letters give the default") << u"abc"_s << 77 << false;
    // One past the largest 32-bit value, 2147483647. It is neither wrapped nor clamped, so the
    // caller gets the default of 77, or false for the boolean.
    QTest::newRow("out of range gives the default") << u"2147483648"_s << 77 << false;
}

void TestProfileFile::readsValues() {
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, boolean);

    const QString path = m_dir + u"/зорелік.ini"_s;
    // The section in the file and the key asked for below differ in letter case from the usual
    // spelling, so each row also checks that names match regardless of case.
    QVERIFY(writeFile(path, win1251(u"[розміщення ВІКНА]\nTop="_s + text + u"\n"_s)));
    const ProfileFile file(path);
    // No row holds the number 77, so getting 77 back can only mean that the default was used.
    QCOMPARE(file.readInteger(placementSection, u"top"_s, 77), integer);
    QCOMPARE(file.readBool(placementSection, u"top"_s, false), boolean);
    // The key Left is not in the file, so both calls have to hand back the default they were
    // given.
    QCOMPARE(file.readInteger(placementSection, u"Left"_s, 524), 524);
    QCOMPARE(file.readBool(placementSection, u"Left"_s, true), true);

    // Results come in the order of the request and not of the file: the missing Left is first and
    // empty, the present Top second.
    const QList<std::optional<qint32>> both =
        file.readIntegers({{placementSection, u"Left"_s}, {placementSection, u"TOP"_s}});
    QCOMPARE(both.size(), 2);
    QCOMPARE(both[0], std::nullopt);
    // A row whose text is no usable number expects 77 here too, so value_or supplies the same
    // default as above.
    QCOMPARE(both[1].value_or(77), integer);
}

void TestProfileFile::readsDefaultWhenUnusable_data() {
    QTest::addColumn<QString>("kind");

    // The FIFO row would hang in a plain blocking open, since no process has the other end open
    // for writing.
    for (const char *kind :
         {"missing file", "missing folder", "folder", "symlink loop", "dangling symlink", "FIFO",
          "empty file", "unreadable file", "file over 64 MiB"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestProfileFile::readsDefaultWhenUnusable() {
    QFETCH(QString, kind);

    const QString path = makePath(kind);
    if (path.isEmpty())
        QSKIP("permissions do not apply to this process");
    const ProfileFile file(path);
    // The unreadable and the oversized file both hold Top=1, so a result of 1 would show that the
    // file was used after all.
    QCOMPARE(file.readInteger(placementSection, u"Top"_s, 428), 428);
    // Asks with both defaults, because a fixed answer of false or true would pass one of the two
    // calls.
    QCOMPARE(file.readBool(placementSection, u"Top"_s, false), false);
    QCOMPARE(file.readBool(placementSection, u"Top"_s, true), true);
}

void TestProfileFile::readsUpToTheSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("top");

    // The limit itself still counts as readable: 67108864 bytes give the stored 5, while 67108865
    // bytes give the default 428.
    QTest::newRow("64 MiB") << (qint64(64) << 20) << 5;
    QTest::newRow("a byte more") << (qint64(64) << 20) + 1 << 428;
}

void TestProfileFile::readsUpToTheSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(int, top);

    // NUL bytes up to the value, which ends the file.
    const QByteArray tail = win1251(u"\n[Розміщення вікна]\nTop=5\n");
    const QString path = m_dir + u"/зорелік.ini"_s;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Leaves room for the tail so that the file ends at exactly the wanted size. With the value in
    // the last bytes, a reader that stopped early would miss it; the tail's leading line feed
    // keeps the heading off the line of NUL bytes.
    QVERIFY(file.resize(size - tail.size()));
    QVERIFY(file.seek(size - tail.size()));
    QCOMPARE(file.write(tail), tail.size());
    file.close();
    QCOMPARE(ProfileFile(path).readInteger(placementSection, u"Top"_s, 428), top);
}

void TestProfileFile::failedWriteLeavesPathAlone_data() {
    QTest::addColumn<QString>("kind");

    for (const char *kind :
         {"missing folder", "folder", "symlink loop", "FIFO", "unreadable file", "read-only file",
          "read-only folder, missing file", "file over 64 MiB"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestProfileFile::failedWriteLeavesPathAlone() {
    QFETCH(QString, kind);

    const QString path = makePath(kind);
    if (path.isEmpty())
        QSKIP("permissions do not apply to this process");
    const QString before = describe(path);
    // Lists the folder as well as the path, to catch a helper file left behind by a failed save.
    // QDir::System is needed for FIFOs and broken links to be listed.
    const QStringList folderBefore = QDir(m_dir).entryList(QDir::AllEntries | QDir::System);

    ProfileFile file(path);
    QString message;
    try {
        file.writeValues({{placementSection, u"Top"_s, 428}});
    } catch (const WriteError &error) {
        message = QString::fromUtf8(error.what());
    }
    // The message stays empty when nothing is thrown, so a save that wrongly reports success fails
    // here too.
    QCOMPARE(message, u"Unable to write to "_s + path);
    QCOMPARE(describe(path), before);
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::System), folderBefore);
}

void TestProfileFile::writesThroughSymlink_data() {
    QTest::addColumn<QByteArray>("linkText");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("relative") << QByteArray("real/target.ini") << u"real/target.ini"_s << true;
    // The link text cannot be known before init has made the folder, so it is left empty here and
    // filled in by the test.
    QTest::newRow("absolute") << QByteArray() << u"real/target.ini"_s << true;
    QTest::newRow("chain") << QByteArray("middle.ini") << u"real/target.ini"_s << true;
    QTest::newRow("dangling") << QByteArray("real/target.ini") << u"real/target.ini"_s << false;
    // "sub" links to "deep/dir": the kernel takes ".." from there, not from this folder.
    QTest::newRow(".. after a linked folder")
        << QByteArray("sub/../real.ini") << u"deep/real.ini"_s << true;
    // Through "sub" the path leads to deep/dir, then up to deep, so the new file must appear as
    // deep/real.ini.
    QTest::newRow("dangling, .. after a linked folder")
        << QByteArray("sub/../real.ini") << u"deep/real.ini"_s << false;
}

void TestProfileFile::writesThroughSymlink() {
    QFETCH(QByteArray, linkText);
    QFETCH(QString, target);
    QFETCH(bool, targetExists);

    const QDir dir(m_dir);
    const QString targetPath = dir.filePath(target);
    // Made for dangling rows too: only the file at the end of the link is missing, so a save can
    // create it there.
    QVERIFY(dir.mkpath(QFileInfo(targetPath).path()));
    if (targetExists)
        QVERIFY(writeFile(targetPath, userLines));
    if (linkText.isEmpty())
        linkText = QFile::encodeName(targetPath);
    // Puts a second link in the way, so the path leads to middle.ini and from there to the target.
    if (linkText == "middle.ini")
        symlink(QFile::encodeName(targetPath), dir.filePath(u"middle.ini"_s));
    if (linkText.startsWith("sub/")) {
        QVERIFY(dir.mkpath(u"deep/dir"_s));
        symlink("deep/dir", dir.filePath(u"sub"_s));
    }
    const QString link = dir.filePath(u"зорелік.ini"_s);
    symlink(linkText, link);

    ProfileFile file(link);
    file.writeValues({{placementSection, u"Left"_s, -2000}});

    // The link must survive with the same text; a save that replaced the path itself would leave a
    // regular file in its place.
    QCOMPARE(readLinkText(link), linkText);
    QVERIFY(!QFileInfo::exists(dir.filePath(u"real.ini"_s))); // where ".." would go by text
    // An existing target keeps its lines and gains one key, while a missing one starts empty and
    // needs the section heading first.
    const QByteArray expected = targetExists ? userLines + win1251(u"Left=-2000\r\n")
                                             : win1251(u"[Розміщення вікна]\r\nLeft=-2000\r\n");
    QCOMPARE(readFile(targetPath), expected);
    QCOMPARE(file.readInteger(placementSection, u"Left"_s, 0), -2000);
}

void TestProfileFile::keepsPermissions_data() {
    QTest::addColumn<int>("mode");

    // None of the modes has an execute bit, and 0604 gives others more than the group, a pattern a
    // umask of 022 would not produce. The %o format names the rows in octal.
    for (const int mode : {0600, 0640, 0644, 0660, 0604})
        QTest::addRow("%o", mode) << mode;
}

void TestProfileFile::keepsPermissions() {
    QFETCH(int, mode);

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, userLines));
    setMode(path, mode_t(mode));

    ProfileFile(path).writeValues({{placementSection, u"Top"_s, 2}});
    QCOMPARE(readFile(path), win1251(u"; written by hand\n[Розміщення вікна]\nTop=2\n"));
    // Must hold however the save was done: a replacement file has its own permissions, so the old
    // ones have to be carried over.
    QCOMPARE(modeOf(path), mode_t(mode));
}

void TestProfileFile::writesInPlaceInReadOnlyFolder() {
    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, userLines));
    // With no right to add names to the folder, no new file can be prepared beside the old one, so
    // rewriting the file itself is the only way left.
    setMode(m_dir, 0555);
    if (permissionIgnored(m_dir, W_OK))
        QSKIP("permissions do not apply to this process");

    const ino_t inode = inodeOf(path);
    // The new value is two bytes longer than the old one, so the rewrite also has to let the file
    // grow.
    ProfileFile(path).writeValues({{placementSection, u"Top"_s, 300}});
    QCOMPARE(readFile(path), win1251(u"; written by hand\n[Розміщення вікна]\nTop=300\n"));
    // The same inode shows that the file was rewritten and not replaced.
    QCOMPARE(inodeOf(path), inode);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{u"зорелік.ini"_s});
}

void TestProfileFile::rereadsFileForEveryCall() {
    const QString path = m_dir + u"/зорелік.ini"_s;
    ProfileFile file(path);
    file.writeValues({{placementSection, u"Top"_s, 1}});
    QCOMPARE(file.readInteger(placementSection, u"Top"_s, 0), 1);

    // Changes the file behind the back of the object, which has already read and written it once.
    QVERIFY(writeFile(path, win1251(u"[Розміщення вікна]\r\nTop=7\r\n; added meanwhile\r\n")));
    QCOMPARE(file.readInteger(placementSection, u"Top"_s, 0), 7);

    // The save has to start from the file as it is now: lines remembered from the first write
    // would bring back Top=1 and lose the comment added since.
    file.writeValues({{placementSection, u"Left"_s, 2}});
    QCOMPARE(readFile(path),
             win1251(u"[Розміщення вікна]\r\nTop=7\r\n; added meanwhile\r\nLeft=2\r\n"));
}

void TestProfileFile::writesEveryNameOfAFile() {
    // A second name, as a hard link gives a file: replacing the file would leave it the old one.
    const QString path = m_dir + u"/зорелік.ini"_s;
    // Lies outside m_dir but within the same temporary folder, since a hard link cannot cross file
    // systems. The listing of m_dir at the end therefore shows one name.
    const QString other = m_temp->filePath(u"інше.ini"_s);
    QVERIFY(writeFile(path, userLines));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = inodeOf(path);

    ProfileFile(path).writeValues({{placementSection, u"Top"_s, 300}});
    // Saves through the second name after the first, with another length of value; both names must
    // then show 40000, as they still share one inode.
    ProfileFile(other).writeValues({{placementSection, u"Top"_s, 40000}});
    const QByteArray expected = win1251(u"; written by hand\n[Розміщення вікна]\nTop=40000\n");
    QCOMPARE(readFile(path), expected);
    QCOMPARE(readFile(other), expected);
    QCOMPARE(inodeOf(path), inode);
    QCOMPARE(inodeOf(other), inode);
    QCOMPARE(entriesOf(m_dir), QStringList{u"зорелік.ini"_s});
}

void TestProfileFile::capHoldsForWrites_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("stored");

    // The file is 64 MiB with Top=5: one more digit would take it past the cap.
    QTest::newRow("as long") << 7 << true;
    // The value 70 needs two digits, which would make the file 67108865 bytes long, so the save is
    // refused and 5 stays.
    QTest::newRow("a byte longer") << 70 << false;
}

void TestProfileFile::capHoldsForWrites() {
    QFETCH(int, value);
    QFETCH(bool, stored);

    const QByteArray tail = win1251(u"\n[Розміщення вікна]\nTop=5\n");
    const QString path = m_dir + u"/зорелік.ini"_s;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Sizes the file so that the tail ends exactly at the cap, with the value near the very end.
    QVERIFY(file.resize(settings::MaxSettingsFileSize - tail.size()));
    QVERIFY(file.seek(settings::MaxSettingsFileSize - tail.size()));
    QCOMPARE(file.write(tail), tail.size());
    file.close();
    const QString before = describe(path);

    bool written = true;
    try {
        ProfileFile(path).writeValues({{placementSection, u"Top"_s, value}});
    } catch (const WriteError &) {
        written = false;
    }
    QCOMPARE(written, stored);
    if (!stored)
        QCOMPARE(describe(path), before);
    // Whatever happened, the next start reads the file.
    QCOMPARE(ProfileFile(path).readInteger(placementSection, u"Top"_s, 428), stored ? value : 5);
    QCOMPARE(entriesOf(m_dir), QStringList{u"зорелік.ini"_s});
}

void TestProfileFile::waitsForTheLock_data() {
    QTest::addColumn<bool>("replace");

    // Another writer holds the file while it puts a new one in its place, or while it
    // rewrites it in place; the value then goes into what that writer left.
    QTest::newRow("replaced meanwhile") << true;
    QTest::newRow("rewritten in place meanwhile") << false;
}

void TestProfileFile::waitsForTheLock() {
    QFETCH(bool, replace);

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, userLines));
    // Lies in the same process as the writer, yet still blocks it: flock ties a lock to one
    // opening of the file, and the writer opens the file anew.
    settings::UniqueFd held(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    QVERIFY(held.valid());
    // LOCK_NB makes the test fail at once, where it would otherwise hang, if the lock cannot be
    // had.
    QCOMPARE(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

    // Atomic because the writer thread sets it while this thread reads it.
    std::atomic<bool> done = false;
    std::thread writer([&] {
        ProfileFile(path).writeValues({{placementSection, u"Left"_s, 2}});
        done = true;
    });
    // Gives the writer time to reach the lock; if it ignored the lock, it would normally be done
    // by then.
    QTest::qSleep(100);
    const bool waited = !done;
    const QByteArray meanwhile = userLines + win1251(u"; added meanwhile\n");
    if (replace) {
        const QString next = m_dir + u"/next.ini"_s;
        QVERIFY(writeFile(next, meanwhile));
        // The path now names a new inode, while the lock is on the old one. Once the writer gets
        // that lock it must notice the change and turn to the new file, or its value would go into
        // a file without a name.
        QVERIFY(::rename(QFile::encodeName(next).constData(),
                         QFile::encodeName(path).constData()) == 0);
    } else {
        QVERIFY(writeFile(path, meanwhile)); // truncates and writes the same file
    }
    // Comes before the join, because the writer cannot go on while the lock is held and this
    // thread would be waiting for it.
    held.reset();
    writer.join();

    // Checked only after the join: a failed check returns from the function, and destroying a
    // thread that is still joinable ends the program.
    QVERIFY2(waited, "the writer did not wait for the lock");
    QCOMPARE(readFile(path), meanwhile + win1251(u"Left=2\r\n"));
}

void TestProfileFile::foreignLockHolder_data() {
    QTest::addColumn<bool>("stopped"); // a stopped holder of the exclusive lock, else a shared one
    QTest::addColumn<bool>("inPlace");

    for (const bool stopped : {false, true}) {
        for (const bool inPlace : {false, true})
            QTest::addRow("%s, %s", stopped ? "stopped holder" : "shared lock",
                          inPlace ? "in place" : "replacing")
                << stopped << inPlace;
    }
}

// Another process holds the file's lock and keeps it: anyone who may read the file may take a
// shared one, and an instance stopped while saving holds the exclusive one. Replacing the
// file goes ahead once the wait runs out; a rewrite in place does not, and says who holds it.
void TestProfileFile::foreignLockHolder() {
    QFETCH(bool, stopped);
    QFETCH(bool, inPlace);

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, userLines));
    if (inPlace) // a second name: a file of several names is rewritten in place
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(m_dir + u"/друге.ini"_s).constData()),
                 0);
    const QString before = describe(path);
    const ino_t inode = inodeOf(path);

    // Lets the child report that it has the lock, so the save does not start too early.
    int ready[2];
    QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
    // The holder is a separate process because the log line has to give a process number and name
    // other than the test's own.
    const pid_t holder = ::fork();
    QVERIFY(holder >= 0);
    if (holder == 0) {
        ::prctl(PR_SET_NAME, "lockholder");
        // Opened after the fork, so the lock belongs to the child's own opening of the file.
        // Reading rights are enough for flock, even for an exclusive lock.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // The byte is sent only once the lock is held. On failure _exit leaves without running the
        // exit handlers or flushing the output buffers copied from the parent.
        if (fd < 0 || ::flock(fd, stopped ? LOCK_EX : LOCK_SH) != 0 ||
            ::write(ready[1], "l", 1) != 1)
            ::_exit(1);
        // Stops itself with the lock still held, since a stopped process keeps its open files and
        // their locks.
        if (stopped)
            ::raise(SIGSTOP);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // Runs on every return, failed checks included. SIGKILL ends a stopped process as well, and
    // waitpid collects it so that no zombie stays.
    const auto endHolder = qScopeGuard([&] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ::close(ready[0]);
    });
    char byte;
    // If the child ended without the lock, read gives 0 and the check fails; that works because
    // the parent has closed its own copy of the writing end.
    QCOMPARE(::read(ready[0], &byte, 1), 1);
    if (stopped) {
        int status = 0;
        // The byte arrives before the child stops, so this waits for the stop itself; WUNTRACED
        // makes waitpid report a stopped child and not just an ended one.
        QCOMPARE(::waitpid(holder, &status, WUNTRACED), holder);
        QVERIFY(WIFSTOPPED(status));
    }

    MessageLog log;
    QString error;
    try {
        // A short limit of 200 ms keeps the test quick, since the holder never lets go by itself.
        ProfileFile(path).writeValues({{placementSection, u"Top"_s, 5}},
                                      std::chrono::milliseconds(200));
    } catch (const WriteError &e) {
        error = QString::fromUtf8(e.what());
    }
    // One message is expected in both cases: a replacement that succeeds still tells that it went
    // ahead without the lock.
    QCOMPARE(log.lines().size(), 1);
    const QString line = log.lines().front();
    QVERIFY2(line.contains(u"process %1 (lockholder)"_s.arg(holder)), qPrintable(line));
    if (inPlace) {
        QCOMPARE(error, u"Unable to write to "_s + path);
        QCOMPARE(describe(path), before);
        QCOMPARE(readFile(path), userLines);
    } else {
        QCOMPARE(error, QString());
        QCOMPARE(readFile(path), win1251(u"; written by hand\n[Розміщення вікна]\nTop=5\n"));
        // A new inode shows that the locked file was left as it was and another put in its place.
        QVERIFY(inodeOf(path) != inode);
    }
    QStringList expected{u"зорелік.ini"_s};
    if (inPlace)
        expected << u"друге.ini"_s;
    QStringList found = entriesOf(m_dir);
    // Both lists are sorted because only the set of names matters: no helper file may be left in
    // the folder.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestProfileFile::keepsFileFlags_data() {
    QTest::addColumn<int>("fileFlags");
    QTest::addColumn<int>("folderFlags"); // which new files in the folder get, on ext4

    QTest::newRow("no dump, no access time") << int(FS_NODUMP_FL | FS_NOATIME_FL) << 0;
    QTest::newRow("synchronous updates") << int(FS_SYNC_FL) << 0;
    // The replacement does not take on the folder's flags either.
    QTest::newRow("none, in a folder that passes no access time on") << 0 << int(FS_NOATIME_FL);
}

void TestProfileFile::keepsFileFlags() {
    QFETCH(int, fileFlags);
    QFETCH(int, folderFlags);

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, userLines));
    // Gives -1 when the file cannot be opened or the file system has no such flags. Works for
    // folders too, as they can be opened for reading.
    const auto flagsOf = [](const QString &name) {
        const UniqueFd fd(
            ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        int flags = -1;
        if (!fd.valid() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
            return -1;
        return flags;
    };
    const auto setFlags = [](const QString &name, int flags) {
        const UniqueFd fd(
            ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        return fd.valid() && ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
    };
    // Compares these three flags alone, since a file system may keep others of its own on the
    // file, which this test leaves aside.
    constexpr int shown = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    const int plain = flagsOf(path);
    if (plain < 0)
        QSKIP("this file system keeps no file flags");
    // Sets the whole group of flags at once, so the ones already there are added in. They are read
    // back because a file system may accept a flag and yet not keep it.
    if (!setFlags(path, plain | fileFlags) || (flagsOf(path) & shown) != fileFlags)
        QSKIP("this file system does not keep these flags");
    // The folder gets its flags after the file was made, so the file has not taken them on; only
    // files created from here on can.
    const int folderPlain = flagsOf(m_dir);
    if (folderFlags != 0 && (folderPlain < 0 || !setFlags(m_dir, folderPlain | folderFlags)))
        QSKIP("this folder keeps no such flags");
    // Takes the added flags off the folder again on every way out, skips included.
    const auto clearFolder = qScopeGuard([&] { setFlags(m_dir, folderPlain); });
    if (folderFlags != 0) {
        // A throwaway file shows whether new files here take on the folder's flags; if they do
        // not, the row would pass without testing anything.
        const QString probe = m_dir + u"/probe"_s;
        QVERIFY(writeFile(probe, "x"));
        const bool passesOn = (flagsOf(probe) & folderFlags) == folderFlags;
        QVERIFY(QFile::remove(probe));
        if (!passesOn)
            QSKIP("this file system gives new files none of the folder's flags");
    }
    const ino_t inode = inodeOf(path);

    ProfileFile(path).writeValues({{placementSection, u"Top"_s, 5}});
    QCOMPARE(readFile(path), win1251(u"; written by hand\n[Розміщення вікна]\nTop=5\n"));
    QVERIFY(inodeOf(path) != inode); // replaced
    // In the last row the expected value is 0: the new file took on the folder's flag when it was
    // created and has to lose it again.
    QCOMPARE(flagsOf(path) & shown, fileFlags);
}

void TestProfileFile::largeAttributesStayInPlace_data() {
    QTest::addColumn<int>("count"); // attributes of 64 KiB
    QTest::addColumn<bool>("replaced");

    // 8 attributes of 64 KiB make 512 KiB, which are copied to a replacement file; the 20 of the
    // next row make 1280 KiB and keep the file in place.
    QTest::newRow("512 KiB") << 8 << true;
    QTest::newRow("over 1 MiB") << 20 << false;
}

// Attributes past what any real file carries are kept by a rewrite in place, not copied.
void TestProfileFile::largeAttributesStayInPlace() {
    QFETCH(int, count);
    QFETCH(bool, replaced);

    // tmpfs takes attributes of 64 KiB; ext4 only as much as fits in a block.
    if (!QDir(u"/dev/shm"_s).exists())
        QSKIP("no /dev/shm, the tmpfs that takes attributes this large");
    // Used in place of m_dir, which may lie on another file system; it removes itself when the
    // test returns.
    QTemporaryDir temp(u"/dev/shm/zorelik-attributes-XXXXXX"_s);
    QVERIFY(temp.isValid());
    const QString path = temp.filePath(u"зорелік.ini"_s);
    QVERIFY(writeFile(path, userLines));
    const QByteArray name = QFile::encodeName(path);
    for (int i = 0; i < count; ++i) {
        // Each attribute is filled with a letter of its own, from a to t for 20 of them, so
        // mixed-up values would be noticed.
        const QByteArray value(64 * 1024, char('a' + i % 26));
        if (::setxattr(name.constData(), ("user.big" + QByteArray::number(i)).constData(),
                       value.constData(), size_t(value.size()), 0) != 0)
            QSKIP(qPrintable(
                u"this file system keeps no %1 attributes of 64 KiB: %2"_s.arg(count).arg(
                    QString::fromLocal8Bit(strerror(errno)))));
    }
    const Xattrs before = xattrsOf(path);
    const ino_t inode = inodeOf(path);

    MessageLog log;
    ProfileFile(path).writeValues({{placementSection, u"Top"_s, 5}});
    // Neither way of saving is worth a message here, as the attributes survive both.
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(readFile(path), win1251(u"; written by hand\n[Розміщення вікна]\nTop=5\n"));
    QCOMPARE(inodeOf(path) != inode, replaced);
    QCOMPARE(xattrsOf(path), before);
    QCOMPARE(entriesOf(temp.path()), QStringList{u"зорелік.ini"_s});
}

void TestProfileFile::unknownPathFailsToWrite() {
    // The program's own path could not be found: nothing relative to the working folder.
    const QString before = QDir::currentPath();
    // The folder is empty, so a file created relative to the working folder would show up in the
    // listing at the end.
    QVERIFY(QDir::setCurrent(m_dir));
    // Goes back even after a failed check, so that later code does not run from a folder that
    // cleanup removes.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    ProfileFile file(QByteArray(), u"zorelik.ini"_s);
    QCOMPARE(file.readInteger(placementSection, u"Top"_s, 428), 428);
    QString message;
    try {
        file.writeValues({{placementSection, u"Top"_s, 1}});
    } catch (const WriteError &error) {
        message = QString::fromUtf8(error.what());
    }
    // With no folder known, the message shows the bare name that was passed in.
    QCOMPARE(message, u"Unable to write to zorelik.ini"_s);
    QCOMPARE(entriesOf(m_dir), QStringList());
}

// Starts the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
