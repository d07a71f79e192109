// SPDX-License-Identifier: MIT
// Writes one integer into a settings file, for tests that write as users other than the one
// running them (through setpriv).
//
//   profilewriter <path> <section> <key> <value>
//
// Exit status: 0 written, 1 WriteError, 2 wrong arguments.

#include "settings/profilefile.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: profilewriter <path> <section> <key> <value>\n");
        return 2;
    }
    settings::ProfileFile file(argv[1], QFile::decodeName(argv[1]));
    try {
        file.writeInteger(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                          std::atoi(argv[4]));
    } catch (const settings::WriteError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
