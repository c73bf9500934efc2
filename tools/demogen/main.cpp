// vlr-demo-gen DEMO_DIR OUT_DIR: builds the demo point and its settings.
#include "DemoPoint.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vlr-demo-gen DEMO_DIR OUT_DIR\n");
        return 2;
    }
    // The user's settings first: the bases keep last-read marks under the user's name.
    if (!DemoPoint::writeSettings(args[2])) {
        std::fprintf(stderr, "vlr-demo-gen: the settings could not be written\n");
        return 1;
    }
    QString error;
    const int n = DemoPoint::build(args[1], args[2], &error);
    if (n < 0) {
        std::fprintf(stderr, "vlr-demo-gen: %s\n", qPrintable(error));
        return 1;
    }
    // As an installer would: the libraries beside the program register themselves.
    for (const QString &library : DemoPoint::registerLibraries(QCoreApplication::applicationDirPath()))
        std::fprintf(stderr, "vlr-demo-gen: %s did not register\n", qPrintable(library));
    // What the main window's status line counts, then what only a FIPS configuration shows.
    int listed = 0, areas = 0;
    for (const DemoPoint::Area &a : DemoPoint::readAreas(args[1]))
        if (DemoPoint::listedOnThePoint(a)) {
            listed += int(a.messages.size());
            ++areas;
        }
    std::printf("demo point: %d messages in %d areas in %s", listed, areas, qPrintable(args[2]));
    if (n > listed)
        std::printf(" (and %d in a FIPS base, read with a FIPS configuration)", n - listed);
    std::printf("\n");
    return 0;
}
