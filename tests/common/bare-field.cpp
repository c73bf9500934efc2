// A bare Qt program of the tests' own, nothing of vlr. The desktop tests type
// into it under the same input method and on the same desktop as into the
// program, and compare what arrives and when; the Orca tests compare what
// Orca says of its widgets with what it says of the program's.
// Without an argument: one QTextEdit in a window. Prints "ready <window id>"
// once its window is shown, then, for every change of the text, "<ms>
// <text>": std::chrono::steady_clock's milliseconds (the system's monotonic
// clock, the same in every process) and the whole text, percent-encoded. A
// line "clear" on its input empties the field.
// With "widgets": a button, a list of three rows in two columns ("Список",
// its second row current), a combo box "Выбор" (items "один", "два", "три")
// and an editable combo box "Правка", empty, each labelled by its buddy, in
// this Tab order; "ready <window id>" once shown.
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int widgets(QApplication &app)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare-widgets"));
    auto *form = new QFormLayout(&window);
    form->addRow(new QPushButton(QStringLiteral("Кнопка")));
    auto *list = new QTreeView;
    list->setAccessibleName(QStringLiteral("Список"));
    auto *rows = new QStandardItemModel(3, 2, list);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            rows->setItem(r, c, new QStandardItem(QStringLiteral("строка %1 столбец %2").arg(r + 1).arg(c + 1)));
    list->setModel(rows);
    list->setRootIsDecorated(false);
    list->setCurrentIndex(rows->index(1, 0));
    form->addRow(list);
    auto *choice = new QComboBox;
    choice->addItems({QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три")});
    form->addRow(QStringLiteral("Выбор"), choice);
    auto *editable = new QComboBox;
    editable->setEditable(true);
    editable->addItems({QStringLiteral("альфа"), QStringLiteral("бета")});
    editable->setEditText(QString());
    form->addRow(QStringLiteral("Правка"), editable);
    window.resize(480, 320);
    window.show();
    QTimer::singleShot(0, [&window] { say("ready " + QByteArray::number(quint64(window.winId()))); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "widgets") == 0)
        return widgets(app);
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
