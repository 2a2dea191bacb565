// The yardstick for bench_startup: a minimal Qt Widgets program, a main
// window holding one label, built the same way, up to its first exposure.

#include "firstexpose.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    bench::FirstExpose probe("Form1");
    QMainWindow window;
    window.setObjectName(QStringLiteral("Form1"));
    window.setCentralWidget(new QLabel(QStringLiteral("１００マス計算")));
    window.show();
    return QApplication::exec();
}
