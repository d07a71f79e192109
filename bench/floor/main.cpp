// SPDX-License-Identifier: MIT
// The smallest Qt 6 Widgets program shaped like the widget, for comparison:
//   bench-floor           an empty frameless 115x117 window, nothing else
//   bench-floor --naive   plus a label set to the time by a 1 ms repeating timer
//   bench-floor --probe   plus a label set once a second by a precise timer; each
//                         change is logged as "<CLOCK_REALTIME ns> <text>" on
//                         stdout, so an event listener can measure its own delay
#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

long long realtimeNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

} // namespace

int main(int argc, char *argv[]) {
    const bool naive = argc > 1 && std::strcmp(argv[1], "--naive") == 0;
    const bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
    int qtArgc = 1; // Qt must not act on our flags
    QApplication app(qtArgc, argv);

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("bench-floor"));
    window.resize(115, 117);

    if (naive) {
        auto *label = new QLabel(&window);
        label->setGeometry(10, 50, 95, 20);
        auto *timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, label, [label] {
            label->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        });
        timer->start(1);
    } else if (probe) {
        auto *label = new QLabel(&window);
        label->setGeometry(10, 50, 95, 20);
        auto *timer = new QTimer(&window);
        timer->setTimerType(Qt::PreciseTimer);
        int count = 0;
        QObject::connect(timer, &QTimer::timeout, label, [label, &count] {
            // Off the second boundary, so it never lines up with other tickers.
            const QString text = QStringLiteral("probe %1").arg(++count);
            const long long before = realtimeNs();
            label->setText(text);
            std::printf("%lld %s\n", before, qPrintable(text));
            std::fflush(stdout);
        });
        timer->start(1000);
    }

    window.show();
    return QApplication::exec();
}
