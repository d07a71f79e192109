// SPDX-License-Identifier: MIT
// What a failed or refused write leaves: the file's bytes, inode, mode, owner and group as
// they were, and no temporary file; on a really full file system, with single system calls
// failing, and as other users through the permission bits.

#include "settings/fileio.h"
#include "settings/profilefile.h"

#include "faults.h"
#include "files.h"
#include "fixtures.h"
#include "messages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using settings::ProfileFile;
using settings::UniqueFd;
using settings::WriteError;

namespace {

// Ids no account uses: the kernel needs no account to act as them.
constexpr uid_t OwnerUid = 61001;
constexpr gid_t OwnerGroup = 61001;
constexpr uid_t MemberUid = 61002;
constexpr gid_t MemberGroup = 61002;
constexpr gid_t SharedGroup = 61010; // the file's group

struct Identity {
    uid_t uid;
    gid_t gid;
    QList<gid_t> groups; // supplementary
};

const Identity owner{OwnerUid, OwnerGroup, {OwnerGroup, SharedGroup}};
const Identity member{MemberUid, MemberGroup, {MemberGroup, SharedGroup}};
const Identity ownerOutsideGroup{OwnerUid, OwnerGroup, {}};

bool isRoot() {
    return ::geteuid() == 0;
}

const QByteArray handWritten = win1251(u"; written by hand\n[Розміщення вікна]\nTop=1000\n");

QByteArray withTop(int top) {
    return win1251(u"; written by hand\n[Розміщення вікна]\nTop=") + QByteArray::number(top) + '\n';
}

void changeOwner(const QString &path, uid_t uid, gid_t gid) {
    QCOMPARE(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
}

// Fills the file system holding path until not a byte more fits.
void fillUp(const QString &path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const QByteArray chunk(1 << 20, 'x');
    for (qsizetype size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.constData(), size_t(size)) == ssize_t(size)) {
        }
    }
    ::close(fd);
}

// Makes the file end at a page boundary, with a comment line, so that any longer content needs
// one more page of the file system.
void padToPage(const QString &path) {
    const qint64 size = QFileInfo(path).size();
    qint64 pad = (4096 - size % 4096) % 4096;
    if (pad < 4)
        pad += 4096;
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write("; " + QByteArray(pad - 4, '-') + "\r\n") == pad);
    file.close();
    QCOMPARE(QFileInfo(path).size() % 4096, 0);
}

// Arms each "function:call:errno" of a test row; gives the functions' names, which must
// stay alive while the faults are armed.
std::vector<QByteArray> armFaults(const QStringList &failures) {
    std::vector<QByteArray> names;
    names.reserve(std::size_t(failures.size()));
    for (const QString &failure : failures) {
        const QStringList parts = failure.split(u':');
        names.push_back(parts[0].toLatin1());
        faults::arm(names.back().constData(), parts[1].toInt(), parts[2].toInt());
    }
    return names;
}

} // namespace

class TestProfileDurability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keepsModeAndOwner_data();
    void keepsModeAndOwner();
    void failedStepLeavesFileAlone_data();
    void failedStepLeavesFileAlone();
    void stopBeforeTheCutLeavesNewValues();
    void fullDiskLeavesFileAlone_data();
    void fullDiskLeavesFileAlone();
    void removesAbandonedTemporaryFiles();
    void keepsAclAndAttributes_data();
    void keepsAclAndAttributes();
    void reportsSuccessOnceInPlace_data();
    void reportsSuccessOnceInPlace();
    void unchangedSaveTouchesNothing_data();
    void unchangedSaveTouchesNothing();
    void logsOnlyFailures_data();
    void logsOnlyFailures();

private:
    // Writes Top through the helper as who; its exit status: 0 written, 1 refused.
    int writeAs(const Identity &who, const QString &path, const QString &section,
                const QString &key, int value);
    // Writes in this process; whether the value was stored.
    bool write(const QString &path, const QString &section, const QString &key, int value);
    // Lets other users reach the test's folders.
    void openFolders();

    QString m_noMount;      // why no file system can be mounted, if so
    QString m_noOtherUsers; // why the helper cannot run as another user, if so
    std::optional<QTemporaryDir> m_tools;
    QString m_writer;
    std::optional<QTemporaryDir> m_temp;
    QString m_dir;
    QStringList m_mounts;
};

void TestProfileDurability::initTestCase() {
    if (!isRoot()) {
        m_noMount = u"mounting a small file system to fill needs root"_s;
        m_noOtherUsers = u"writing as other users needs root"_s;
        return;
    }
    // Mounts stay in this process's own namespace and go with it, even after a crash.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        m_noMount = u"no mount namespace of its own: "_s + QString::fromLocal8Bit(strerror(errno));
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty()) {
        m_noOtherUsers = u"setpriv is missing"_s;
        return;
    }
    // A copy that every user may run, wherever the build lies.
    m_tools.emplace();
    QVERIFY(m_tools->isValid());
    setMode(m_tools->path(), 0755);
    m_writer = m_tools->filePath(u"profilewriter"_s);
    QVERIFY(QFile::copy(QStringLiteral(PROFILEWRITER), m_writer));
    setMode(m_writer, 0755);
}

void TestProfileDurability::init() {
    m_temp.emplace();
    QVERIFY(m_temp->isValid());
    m_dir = m_temp->filePath(u"Зорелік"_s);
    QVERIFY(QDir().mkdir(m_dir));
}

void TestProfileDurability::cleanup() {
    faults::disarmAll();
    for (const QString &mount : std::as_const(m_mounts))
        ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    m_mounts.clear();
    ::chmod(QFile::encodeName(m_dir).constData(), 0700);
    m_temp.reset();
}

void TestProfileDurability::openFolders() {
    setMode(m_temp->path(), 0755);
    setMode(m_dir, 0755);
}

int TestProfileDurability::writeAs(const Identity &who, const QString &path, const QString &section,
                                   const QString &key, int value) {
    QStringList groups;
    for (const gid_t group : who.groups)
        groups << QString::number(group);
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(u"setpriv"_s,
                 {u"--reuid=%1"_s.arg(who.uid), u"--regid=%1"_s.arg(who.gid),
                  groups.isEmpty() ? u"--clear-groups"_s : u"--groups="_s + groups.join(u','),
                  m_writer, path, section, key, QString::number(value)});
    if (!writer.waitForFinished(30000) || writer.exitStatus() != QProcess::NormalExit)
        return -1;
    return writer.exitCode();
}

bool TestProfileDurability::write(const QString &path, const QString &section, const QString &key,
                                  int value) {
    try {
        ProfileFile(path).writeValues({{section, key, value}});
        return true;
    } catch (const WriteError &error) {
        if (QString::fromUtf8(error.what()) != u"Unable to write to "_s + path)
            qWarning("unexpected error text: %s", error.what());
        return false;
    }
}

void TestProfileDurability::keepsModeAndOwner_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("outcome"); // replaced, in place, refused

    // The folder lets everyone add files. Each writer in the order root, the owner (a member
    // of the file's group), another member of the group, the owner outside the file's group.
    const QList<QPair<int, QStringList>> table = {
        {0644, {u"replaced"_s, u"replaced"_s, u"refused"_s, u"in place"_s}},
        {0600, {u"replaced"_s, u"replaced"_s, u"refused"_s, u"in place"_s}},
        {0444, {u"replaced"_s, u"refused"_s, u"refused"_s, u"refused"_s}},
        {0400, {u"replaced"_s, u"refused"_s, u"refused"_s, u"refused"_s}},
        {0440, {u"replaced"_s, u"refused"_s, u"refused"_s, u"refused"_s}},
        {0000, {u"replaced"_s, u"refused"_s, u"refused"_s, u"refused"_s}},
        {0460, {u"replaced"_s, u"refused"_s, u"in place"_s, u"refused"_s}},
        // Linux drops the set-group-id bit whenever someone outside the group writes.
        {02664, {u"replaced"_s, u"replaced"_s, u"in place"_s, u"in place, set-group-id dropped"_s}},
    };
    const QStringList writers = {u"root"_s, u"owner"_s, u"group member"_s,
                                 u"owner outside the group"_s};
    for (const auto &[mode, outcomes] : table) {
        for (qsizetype i = 0; i < writers.size(); ++i)
            QTest::addRow("%04o, %s", mode, qPrintable(writers[i]))
                << mode << writers[i] << outcomes[i];
    }
}

void TestProfileDurability::keepsModeAndOwner() {
    QFETCH(int, mode);
    QFETCH(QString, writer);
    QFETCH(QString, outcome);
    const bool refused = outcome == u"refused";
    const bool replaced = outcome == u"replaced";
    const mode_t modeAfter = outcome.endsWith(u"set-group-id dropped") ? mode & ~02000 : mode;

    if (!isRoot() && writer != u"owner")
        QSKIP(qPrintable(m_noOtherUsers));
    if (isRoot() && writer != u"root" && !m_noOtherUsers.isEmpty())
        QSKIP(qPrintable(m_noOtherUsers));
    if (!isRoot() && writer == u"root")
        QSKIP("needs root");

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, handWritten));
    if (isRoot()) {
        openFolders();
        changeOwner(path, OwnerUid, SharedGroup);
    }
    setMode(path, mode_t(mode));
    setMode(m_dir, 0777);
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QCOMPARE(before.st_mode & 07777, mode_t(mode)); // the set-group-id bit took

    int status = 0;
    if (writer == u"root" || !isRoot()) {
        status = write(path, placementSection, u"Top"_s, 300) ? 0 : 1;
    } else {
        const Identity &who = writer == u"owner"          ? owner
                              : writer == u"group member" ? member
                                                          : ownerOutsideGroup;
        status = writeAs(who, path, placementSection, u"Top"_s, 300);
    }

    QCOMPARE(status, refused ? 1 : 0);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, modeAfter);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    if (replaced)
        QVERIFY(after.st_ino != before.st_ino);
    else
        QCOMPARE(after.st_ino, before.st_ino);
    setMode(path, 0600); // to read it as any user
    QCOMPARE(readFile(path), refused ? handWritten : withTop(300));
    QCOMPARE(entriesOf(m_dir), QStringList{u"зорелік.ini"_s});
}

void TestProfileDurability::failedStepLeavesFileAlone_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("top"); // a longer value than 1000, or a shorter one

    const auto row = [](const char *name, const char *function, int call, int error, bool inPlace,
                        int top = 123456) {
        QTest::newRow(name) << QString::fromLatin1(function) << call << error << inPlace << top;
    };
    row("create the temporary file", "openat(create)", 1, ENOSPC, false);
    row("give it the mode", "fchmod", 1, EIO, false);
    row("write the temporary file", "pwrite", 1, ENOSPC, false);
    row("sync the temporary file", "fsync", 1, EIO, false);
    row("link the temporary file", "linkat", 1, EIO, false);
    row("put it in place", "renameat2", 1, EIO, false);
    row("sync the folder", "fsync", 2, EIO, false);
    row("in place: reserve space", "fallocate", 1, ENOSPC, true);
    row("in place: write", "pwrite", 1, EIO, true);
    row("in place: cut to length", "ftruncate", 1, EIO, true, 7);
    row("in place: sync", "fsync", 1, EIO, true);
}

void TestProfileDurability::failedStepLeavesFileAlone() {
    QFETCH(QString, function);
    QFETCH(int, call);
    QFETCH(int, error);
    QFETCH(bool, inPlace);
    QFETCH(int, top);

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, handWritten));
    const QString before = describe(path);
    const ino_t inode = inodeOf(path);
    const mode_t mode = modeOf(path);

    const QByteArray name = function.toLatin1();
    faults::arm(name.constData(), call, error);
    if (inPlace) // as when the folder takes no new file
        faults::arm("openat(create)", 1, EACCES);
    const bool written = write(path, placementSection, u"Top"_s, top);
    if (!faults::fired(name.constData()) && function == u"linkat")
        QSKIP("this file system has no unnamed files: the temporary file is named from the start");
    QVERIFY2(faults::fired(name.constData()), "the write never reached the failing call");
    QVERIFY(!written);
    if (inPlace) { // the old bytes may have been written back: a new modification time
        QCOMPARE(inodeOf(path), inode);
        QCOMPARE(modeOf(path), mode);
    } else {
        QCOMPARE(describe(path), before);
    }
    QCOMPARE(readFile(path), handWritten);
    QCOMPARE(entriesOf(m_dir), QStringList{u"зорелік.ini"_s});

    // Without the failure the same write goes through.
    faults::disarmAll();
    QVERIFY(write(path, placementSection, u"Top"_s, top));
    QCOMPARE(readFile(path), withTop(top));
}

// A writer stopped after writing a shorter content in place but before
// cutting the file (here: the cut fails, and so does putting the old bytes
// back) leaves the new values and blank lines, never a piece of the old file.
void TestProfileDurability::stopBeforeTheCutLeavesNewValues() {
    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, handWritten));
    faults::arm("openat(create)", 1, EACCES); // in place
    faults::arm("ftruncate", 1, EIO);
    faults::arm("pwrite", 2, EIO);
    QVERIFY(!write(path, placementSection, u"Top"_s, 7));
    QVERIFY(faults::fired("ftruncate") && faults::fired("pwrite"));
    faults::disarmAll();

    const QByteArray bytes = readFile(path);
    const QByteArray wanted = withTop(7);
    QCOMPARE(bytes.size(), handWritten.size());
    QCOMPARE(bytes.first(wanted.size()), wanted);
    const QByteArray tail = bytes.sliced(wanted.size());
    QVERIFY2(std::all_of(tail.begin(), tail.end(), [](char c) { return c == '\r' || c == '\n'; }),
             tail.constData());
}

void TestProfileDurability::fullDiskLeavesFileAlone_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("failing"); // which of the six writes finds the disk full

    for (const bool inPlace : {false, true}) {
        for (int failing = 0; failing < 6; ++failing)
            QTest::addRow("%s, write %d", inPlace ? "in place" : "replacing", failing + 1)
                << inPlace << failing;
    }
}

void TestProfileDurability::fullDiskLeavesFileAlone() {
    QFETCH(bool, inPlace);
    QFETCH(int, failing);

    if (!m_noMount.isEmpty())
        QSKIP(qPrintable(m_noMount));
    // In place: the owner writes, in a folder only root may add to.
    if (inPlace && !m_noOtherUsers.isEmpty())
        QSKIP(qPrintable(m_noOtherUsers));

    openFolders();
    const QString disk = m_dir + u"/disk"_s;
    QVERIFY(QDir().mkdir(disk));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                     "size=256k,mode=0755") == 0,
             strerror(errno));
    m_mounts << disk;
    const QString folder = disk + u"/app"_s;
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, win1251(u"; Зорелік\r\n[Інше]\r\nA=1\r\n")));
    if (inPlace)
        changeOwner(path, OwnerUid, OwnerGroup);

    const struct {
        QString section;
        QString key;
        int value;
    } values[] = {{placementSection, u"Top"_s, 428},   {placementSection, u"Left"_s, 524},
                  {placementSection, u"Width"_s, 115}, {placementSection, u"Height"_s, 117},
                  {onTopSection, u"OnTop"_s, 1},       {snapSection, u"Snap"_s, 0}};
    const auto store = [&](int i) {
        return inPlace ? writeAs(ownerOutsideGroup, path, values[i].section, values[i].key,
                                 values[i].value) == 0
                       : write(path, values[i].section, values[i].key, values[i].value);
    };
    for (int i = 0; i < failing; ++i)
        QVERIFY(store(i));
    padToPage(path);
    const QString filler = disk + u"/filler"_s;
    fillUp(filler);

    const QString before = describe(path);
    const QByteArray bytes = readFile(path);
    QVERIFY(!store(failing));
    QCOMPARE(describe(path), before);
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(entriesOf(folder), QStringList{u"зорелік.ini"_s});

    // With room again the same write goes through: the full disk was all that stood in its way.
    QVERIFY(QFile::remove(filler));
    QVERIFY(store(failing));
    QCOMPARE(ProfileFile(path).readInteger(values[failing].section, values[failing].key, -1),
             values[failing].value);
}

void TestProfileDurability::removesAbandonedTemporaryFiles() {
    // Whether a temporary file's writer still runs shows in the lock it holds on the file, not
    // in the process id its name carries: a writer in another PID namespace names a process
    // this one cannot see, and a process id is soon another process's.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    QVERIFY(dead > 0);
    QCOMPARE(::waitpid(dead, nullptr, 0), dead);
    const QString deadPid = QString::number(dead);

    const QStringList abandoned = {
        u".зорелік.ini."_s + deadPid + u".Ab3xYz.tmp"_s,
        u".зорелік.ini.1.Ab3xYz.tmp"_s, // process 1 runs, but holds no lock on it
    };
    const QStringList live = {
        u".зорелік.ini."_s + deadPid + u".Kx9Lm2.tmp"_s,
        u".зорелік.ini.1.Kx9Lm2.tmp"_s,
    };
    const QStringList notTemporary = {
        u".інше.ini."_s + deadPid + u".Ab3xYz.tmp"_s,
        u".зорелік.ini."_s + deadPid + u".Ab3.tmp"_s,
        u"зорелік.ini."_s + deadPid + u".Ab3xYz.tmp"_s,
        u".зорелік.ini.0"_s + deadPid + u".Ab3xYz.tmp"_s,
    };
    for (const QString &name : abandoned + live + notTemporary)
        QVERIFY(writeFile(m_dir + u'/' + name, "old"));
    // Their writers' locks, through descriptors of their own.
    std::vector<UniqueFd> writers;
    for (const QString &name : live) {
        writers.emplace_back(
            ::open(QFile::encodeName(m_dir + u'/' + name).constData(), O_RDONLY | O_CLOEXEC));
        QVERIFY(writers.back().valid());
        QCOMPARE(::flock(writers.back().get(), LOCK_EX | LOCK_NB), 0);
    }
    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, handWritten));

    QVERIFY(write(path, placementSection, u"Top"_s, 5));
    QStringList expected = live + notTemporary;
    expected << u"зорелік.ini"_s;
    expected.sort();
    QStringList found = entriesOf(m_dir);
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(readFile(path), withTop(5));
}

void TestProfileDurability::keepsAclAndAttributes_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("defaultAcl"); // the folder's default ACL instead of the file's ACL
    QTest::addColumn<bool>("replaced");

    // The file: owner 61001, group 61010, 0600, an ACL that lets 61002 read and write, and a
    // user.* attribute. Only root may add files to the folder, but for the owner's rows.
    QTest::newRow("root") << u"root"_s << false << true;
    QTest::newRow("the ACL's user") << u"the ACL's user"_s << false << false;
    QTest::newRow("owner, folder open to all") << u"owner"_s << false << true;
    // A file without an ACL in a folder whose default ACL would give 61002 the file.
    QTest::newRow("root, folder's default ACL") << u"root"_s << true << true;
    QTest::newRow("owner, folder's default ACL") << u"owner"_s << true << true;
}

void TestProfileDurability::keepsAclAndAttributes() {
    QFETCH(QString, writer);
    QFETCH(bool, defaultAcl);
    QFETCH(bool, replaced);

    if (QStandardPaths::findExecutable(u"setfacl"_s).isEmpty())
        QSKIP("setfacl is missing (Debian package acl)");
    if (writer == u"root" && !isRoot())
        QSKIP("needs root");
    if (isRoot() && writer != u"root" && !m_noOtherUsers.isEmpty())
        QSKIP(qPrintable(m_noOtherUsers));
    if (!isRoot() && writer != u"owner")
        QSKIP(qPrintable(m_noOtherUsers));

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, handWritten));
    setMode(path, 0600);
    if (isRoot()) {
        openFolders();
        changeOwner(path, OwnerUid, SharedGroup);
    }
    const QString aclUser = u"u:%1:rw"_s.arg(MemberUid);
    const auto setfacl = [](const QStringList &arguments) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(u"setfacl"_s, arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    };
    if (defaultAcl) {
        if (!setfacl({u"-d"_s, u"-m"_s, aclUser, m_dir}))
            QSKIP("this file system keeps no ACLs");
    } else {
        if (!setfacl({u"-m"_s, aclUser, path}))
            QSKIP("this file system keeps no ACLs");
        const QByteArray name = QFile::encodeName(path);
        if (::setxattr(name.constData(), "user.zorelik", "kept", 4, 0) != 0)
            QSKIP("this file system keeps no user attributes");
    }
    setMode(m_dir, writer == u"owner" ? 0777 : 0755);
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    const Xattrs attributes = xattrsOf(path);
    QVERIFY(defaultAcl || attributes.contains("system.posix_acl_access"));

    int status = 0;
    if (writer == u"root" || !isRoot())
        status = write(path, placementSection, u"Top"_s, 300) ? 0 : 1;
    else
        status =
            writeAs(writer == u"owner" ? owner : member, path, placementSection, u"Top"_s, 300);
    QCOMPARE(status, 0);

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino != before.st_ino, replaced);
    QCOMPARE(after.st_mode, before.st_mode); // the ACL mask would show as group bits
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(xattrsOf(path), attributes);
    QCOMPARE(readFile(path), withTop(300));
    QCOMPARE(entriesOf(m_dir), QStringList{u"зорелік.ini"_s});
}

void TestProfileDurability::reportsSuccessOnceInPlace_data() {
    QTest::addColumn<QStringList>("failures"); // "function:call:error"
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("stored");

    // The folder's sync fails after the exchange; then the exchange back fails too: the new
    // file stays, and so the value is stored (failedStepLeavesFileAlone has the exchange back
    // succeeding).
    QTest::newRow("exchanged, folder sync and exchange back fail")
        << QStringList{u"fsync:2:5"_s, u"renameat2:2:5"_s} << true << false << true;
    // Without exchange (EINVAL), a plain rename cannot be undone.
    QTest::newRow("renamed, folder sync fails")
        << QStringList{u"renameat2:1:22"_s, u"fsync:2:5"_s} << true << false << true;
    QTest::newRow("new file, folder sync fails, cannot be removed")
        << QStringList{u"fsync:2:5"_s, u"unlinkat:1:5"_s} << false << false << true;
    QTest::newRow("new file, folder sync fails, removed")
        << QStringList{u"fsync:2:5"_s} << false << false << false;
    // In place, the sync fails and the old bytes cannot be written back: the new ones stay.
    QTest::newRow("in place, sync and writing back fail")
        << QStringList{u"fsync:1:5"_s, u"pwrite:2:5"_s} << true << true << true;
}

void TestProfileDurability::reportsSuccessOnceInPlace() {
    QFETCH(QStringList, failures);
    QFETCH(bool, fileBefore);
    QFETCH(bool, inPlace);
    QFETCH(bool, stored);

    const QString path = m_dir + u"/зорелік.ini"_s;
    if (fileBefore)
        QVERIFY(writeFile(path, handWritten));
    const std::vector<QByteArray> names = armFaults(failures);
    if (inPlace)
        faults::arm("openat(create)", 1, EACCES);

    const bool written = write(path, placementSection, u"Top"_s, 123456);
    for (const QByteArray &name : names)
        QVERIFY2(faults::fired(name.constData()), name.constData());
    QCOMPARE(written, stored);
    const QByteArray after =
        fileBefore ? withTop(123456) : win1251(u"[Розміщення вікна]\r\nTop=123456\r\n");
    if (stored)
        QCOMPARE(readFile(path), after);
    else if (fileBefore)
        QCOMPARE(readFile(path), handWritten);
    else
        QVERIFY(!QFile::exists(path));
    QStringList expected;
    if (stored || fileBefore)
        expected << u"зорелік.ini"_s;
    QCOMPARE(entriesOf(m_dir), expected);
}

void TestProfileDurability::unchangedSaveTouchesNothing_data() {
    QTest::addColumn<QString>("how");

    QTest::newRow("replacing") << u"replacing"_s;
    QTest::newRow("in place, two names") << u"two names"_s;
    QTest::newRow("in place, the folder takes no new file") << u"no new file"_s;
}

// A save of the values the file holds already neither writes, syncs, creates nor renames
// anything: the file keeps its inode and its times.
void TestProfileDurability::unchangedSaveTouchesNothing() {
    QFETCH(QString, how);

    const QString path = m_dir + u"/зорелік.ini"_s;
    QVERIFY(writeFile(path, handWritten));
    const QList<settings::IniValue> values = sixValues(-20, 3000, 115, 117, false, true);
    ProfileFile(path).writeValues(values);
    if (how == u"two names")
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(m_dir + u"/друге.ini"_s).constData()),
                 0);
    const QStringList entries = entriesOf(m_dir);
    const QByteArray bytes = readFile(path);
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    for (const char *function : {"fsync", "pwrite", "renameat2", "openat(create)"})
        faults::arm(function, 1, how == u"no new file" && function[0] == 'o' ? EACCES : EIO);
    ProfileFile(path).writeValues(values);
    for (const char *function : {"fsync", "pwrite", "renameat2", "openat(create)"})
        QVERIFY2(!faults::fired(function), function);

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(entriesOf(m_dir), entries);
}

void TestProfileDurability::logsOnlyFailures_data() {
    QTest::addColumn<QStringList>("failures"); // "function:call:error"
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<bool>("secondName");
    QTest::addColumn<QString>("cause"); // what the one line logged says; empty: no line, saved

    const QStringList noNewFile{u"openat(create):1:%1"_s.arg(EACCES)};
    QTest::newRow("new file") << QStringList() << false << false << QString();
    QTest::newRow("replacing") << QStringList() << true << false << QString();
    QTest::newRow("in place, the folder takes no new file")
        << noNewFile << true << false << QString();
    QTest::newRow("in place, two names") << QStringList() << true << true << QString();
    QTest::newRow("no file, the folder takes none")
        << noNewFile << false << false << QString::fromLocal8Bit(strerror(EACCES));
    QTest::newRow("in place, the disk is full")
        << noNewFile + QStringList{u"fallocate:1:%1"_s.arg(ENOSPC)} << true << false
        << QString::fromLocal8Bit(strerror(ENOSPC));
    QTest::newRow("replacing, the folder does not sync")
        << QStringList{u"fsync:2:%1"_s.arg(EIO)} << true << false
        << QString::fromLocal8Bit(strerror(EIO));
}

// A save that goes its normal way, in place included, logs nothing; one that fails logs one
// line with the cause.
void TestProfileDurability::logsOnlyFailures() {
    QFETCH(QStringList, failures);
    QFETCH(bool, fileBefore);
    QFETCH(bool, secondName);
    QFETCH(QString, cause);

    const QString path = m_dir + u"/зорелік.ini"_s;
    if (fileBefore)
        QVERIFY(writeFile(path, handWritten));
    if (secondName)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(m_dir + u"/друге.ini"_s).constData()),
                 0);
    const std::vector<QByteArray> names = armFaults(failures);

    MessageLog log;
    QString error;
    try {
        ProfileFile(path).writeValues(designValues());
    } catch (const WriteError &e) {
        error = QString::fromUtf8(e.what());
    }
    for (const QByteArray &name : names)
        QVERIFY2(faults::fired(name.constData()), name.constData());
    if (cause.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(ProfileFile(path).readInteger(placementSection, u"Left"_s, 0), 524);
    } else {
        QCOMPARE(error, u"Unable to write to "_s + path);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().front().contains(cause), qPrintable(log.lines().front()));
    }
}

QTEST_GUILESS_MAIN(TestProfileDurability)
#include "tst_profiledurability.moc"
