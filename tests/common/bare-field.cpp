// A bare Qt program of the tests' own: one QTextEdit in a window, nothing of
// vlr. The desktop tests type into it under the same input method and on the
// same desktop as into the program, and compare what arrives and when.
// Prints "ready <window id>" once its window is shown, then, for every change
// of the text, "<ms> <text>": std::chrono::steady_clock's milliseconds (the
// system's monotonic clock, the same in every process) and the whole text, percent-encoded. A line "clear" on
// its input empties the field.
#include <QApplication>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextEdit field;
    field.setWindowTitle(QStringLiteral("bare-field"));
    field.resize(480, 160);
    QObject::connect(&field, &QTextEdit::textChanged, [&field] {
        say(QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch()).count())) + ' '
            + field.toPlainText().toUtf8().toPercentEncoding());
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&field, &input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        if (QByteArray(buffer, int(n)).contains("clear"))
            field.clear();
    });
    field.show();
    QTimer::singleShot(0, [&field] { say("ready " + QByteArray::number(quint64(field.winId()))); });
    return app.exec();
}
