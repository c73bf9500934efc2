#include "Ui.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vlr"));
    ui::setAppTitle(QStringLiteral("vlr"));
    return 0;
}
