// SPDX-License-Identifier: MIT
// Writes integers into a settings file in one save, for tests that write as users other than
// the one running them (through setpriv).
//
//   profilewriter <path> <section> <key> <value> [<section> <key> <value>...]
//
// Exit status: 0 written, 1 WriteError, 2 wrong arguments.

#include "settings/profilefile.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr,
                     "usage: profilewriter <path> <section> <key> <value> [<section> ...]\n");
        return 2;
    }
    QList<settings::IniValue> values;
    for (int i = 2; i < argc; i += 3)
        values.append(
            {QString::fromUtf8(argv[i]), QString::fromUtf8(argv[i + 1]), std::atoi(argv[i + 2])});
    settings::ProfileFile file(argv[1], QFile::decodeName(argv[1]));
    try {
        file.writeValues(values);
    } catch (const settings::WriteError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
