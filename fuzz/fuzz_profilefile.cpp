// SPDX-License-Identifier: MIT
// Arbitrary bytes as a settings file on disk: ProfileFile must read what IniDocument reads,
// leave the file with the bytes IniDocument produces, and read its own writes back.

#include "common.h"

#include "settings/inidocument.h"
#include "settings/profilefile.h"
#include "settings/profileint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Puts the input on disk and in memory, drives ProfileFile and IniDocument through the same reads
// and writes, and aborts at the first difference. The values read first also feed the choice of
// values to write. After one save the file must equal the document, a repeated save is checked
// through the file's metadata, and then the values are read back. The folder is static and shared
// by all runs, so each run overwrites the same file and must leave nothing else beside it.
QByteArray readAll(const QString &path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "settings file still readable");
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // tmpfs when there is one: the writer syncs every file it commits.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/zorelik-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/zorelik-fuzz-XXXXXX"));
    FUZZ_CHECK(folder.isValid(), "temporary folder");
    const QString path = folder.filePath(QStringLiteral("zorelik.ini"));
    const QByteArray before(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        // The block closes the file, which flushes its buffer before ProfileFile reads the path.
        // Truncating drops the tail of a longer file from the run before.
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "write input");
        FUZZ_CHECK(file.write(before) == before.size(), "write input");
    }

    const auto &list = fuzz::settingsList();
    settings::ProfileFile profile(path);
    settings::IniDocument document(before);
    std::array<std::optional<int32_t>, 6> current;
    for (size_t i = 0; i < list.size(); ++i) {
        const fuzz::Setting &s = list[i];
        const std::optional<QByteArray> text = document.value(s.section, s.key);
        // A missing key and a text that does not parse both become nullopt, so both fall back to
        // the design value below.
        current[i] = text ? settings::parseProfileInt(*text) : std::nullopt;
        if (s.isBool) {
            // A flag is true for any non-zero integer: 2 and -1 both count as true.
            const bool expected = current[i].value_or(s.designValue) != 0;
            FUZZ_CHECK(profile.readBool(s.section, s.key, s.designValue) == expected,
                       "file reads a flag as the document does");
        } else {
            FUZZ_CHECK(profile.readInteger(s.section, s.key, s.designValue) ==
                           current[i].value_or(s.designValue),
                       "file reads an integer as the document does");
        }
    }

    fuzz::ValueSource source(data, size);
    std::array<int32_t, 6> written{};
    QList<settings::IniValue> values;
    for (size_t i = 0; i < list.size(); ++i) {
        const fuzz::Setting &s = list[i];
        // Passing the current value lets some draws repeat it or go one above it, which covers
        // saves that change little or nothing.
        written[i] = s.isBool ? int32_t(source.boolean()) : source.integer(current[i]);
        values.append({s.section, s.key, written[i]});
        // The document takes the values in the same order as the list, since the order of new
        // entries can affect the bytes compared below.
        document.setValue(s.section, s.key, QByteArray::number(written[i]));
    }
    // One save gives what the six values set one after the other give.
    profile.writeValues(values);
    FUZZ_CHECK(readAll(path) == document.bytes(), "file holds what the document holds");

    // The same save again: where it changes no byte, it writes nothing at all.
    settings::IniDocument again(document.bytes());
    // Starts from the saved bytes and sets the same values, to learn whether a second save has
    // anything to change.
    for (const settings::IniValue &value : values)
        again.setValue(value.section, value.key, QByteArray::number(value.value));
    struct stat first {
    }, second{};
    FUZZ_CHECK(::stat(QFile::encodeName(path).constData(), &first) == 0, "stat");
    profile.writeValues(values);
    FUZZ_CHECK(::stat(QFile::encodeName(path).constData(), &second) == 0, "stat");
    FUZZ_CHECK(readAll(path) == again.bytes(), "file holds what the document holds");
    // A file replaced by a new one shows another inode, and a write in place moves its times.
    // Nanoseconds count because both saves usually fall within one second.
    if (again.bytes() == document.bytes())
        FUZZ_CHECK(first.st_ino == second.st_ino && first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
                       first.st_mtim.tv_nsec == second.st_mtim.tv_nsec &&
                       first.st_ctim.tv_sec == second.st_ctim.tv_sec &&
                       first.st_ctim.tv_nsec == second.st_ctim.tv_nsec,
                   "an unchanged save writes nothing");
    for (size_t i = 0; i < list.size(); ++i) {
        const fuzz::Setting &s = list[i];
        // The default must differ from the written value, or a read that missed the key would
        // still pass: 7 is read with default 12345, and 12345 with 54321. Flags use the opposite
        // value as default for the same reason.
        const int32_t other = written[i] == 12345 ? 54321 : 12345;
        if (s.isBool)
            FUZZ_CHECK(profile.readBool(s.section, s.key, !written[i]) == bool(written[i]),
                       "flag reads back");
        else
            FUZZ_CHECK(profile.readInteger(s.section, s.key, other) == written[i],
                       "integer reads back");
    }
    // Hidden and System add dot files and special files to the listing, so a leftover under such a
    // name shows up too.
    FUZZ_CHECK(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System) ==
                   QStringList{QStringLiteral("zorelik.ini")},
               "no temporary file left behind");
    return 0;
}
