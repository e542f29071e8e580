// A private CUPS scheduler for scripts that print with the real programs:
//   sheet-private-cups <queue> [<paper>]
// starts it with one default queue writing PDF, prints CUPS_SERVER=<socket>
// and OUTPUT=<the queue's PDF file>, and keeps it until its standard input
// closes. Needs root, like the print tests.
#include "testing/private_cups.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <queue> [<paper>]\n", argv[0]);
        return 2;
    }
    const QString queue = QString::fromLocal8Bit(argv[1]);
    const QString paper = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString("A4");
    kit::testing::PrivateCups cups;
    if (!cups.unavailableReason().isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(cups.unavailableReason()));
        return 1;
    }
    if (!cups.addQueue(queue, paper) || !cups.setDefault(queue)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(cups.lastError()));
        return 1;
    }
    std::printf("CUPS_SERVER=%s\nOUTPUT=%s\n", qgetenv("CUPS_SERVER").constData(), qPrintable(cups.outputFile(queue)));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
