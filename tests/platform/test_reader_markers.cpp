// What the program's one reader handler lets through to the AT-SPI bus while
// a command tells it that a window is being built or is closing.
#include "ReaderLog.h"
#include "ReaderSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct TwoFields {
    QWidget window;
    QLineEdit *first = new QLineEdit(&window);
    QLineEdit *second = new QLineEdit(&window);
    QCheckBox *box = new QCheckBox(QStringLiteral("Флажок"), &window);
    TwoFields()
    {
        auto *v = new QVBoxLayout(&window);
        first->setAccessibleName(QStringLiteral("Первое"));
        second->setAccessibleName(QStringLiteral("Второе"));
        v->addWidget(first);
        v->addWidget(second);
        v->addWidget(box);
    }
};

} // namespace

// A focus taken while the window is closing is not told; should the window
// stay after all, it is told once the close is given up.
TEST(ReaderMarkers, AFocusWhileClosingIsToldOnlyWhenTheWindowStays)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    const struct {
        const char *what;
        bool stays;
        QStringList heard;
    } cases[] = {
        {"the window stays", true, {QStringLiteral("focus Второе")}},
        {"the window goes", false, {}},
    };
    testsupport::ReaderLog reader;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TwoFields f;
        f.window.show();
        f.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
        f.first->setFocus();
        QTest::qWait(0);
        reader.take();
        {
            const ui::WindowClosing closing(&f.window);
            f.second->setFocus();
            f.box->setChecked(true);
            EXPECT_EQ(reader.take(), QStringList()) << "told while closing";
            if (!c.stays)
                f.window.hide();
        }
        EXPECT_EQ(reader.take(), c.heard);
    }
}

// While a window is built nothing is told; what changes after is.
TEST(ReaderMarkers, NothingIsToldWhileAWindowIsBuilt)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    testsupport::ReaderLog reader;
    TwoFields f;
    f.window.show();
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    reader.take();
    {
        const ui::SilentSetup building;
        f.box->setChecked(true);
        f.second->setFocus();
        EXPECT_EQ(reader.take(), QStringList());
    }
    f.box->setChecked(false);
    f.first->setFocus();
    EXPECT_EQ(reader.take(), (QStringList{QStringLiteral("Флажок unchecked (check box)"), QStringLiteral("focus Первое")}));
}

// A field given the focus by Tab or Shift+Tab selects its text (a line edit,
// an editable combo box, a spin box): its focus is told before anything of
// its caret or selection, which a reader would take for the user already
// there. What the caret does once the focus is there is told as ever.
TEST(ReaderMarkers, AFieldsFocusIsToldBeforeItsCaret)
{
    if (!testsupport::ReaderLog::inSession())
        return;
    QWidget window;
    auto *v = new QVBoxLayout(&window);
    auto *first = new QLineEdit(QStringLiteral("один"), &window);
    first->setAccessibleName(QStringLiteral("Первое"));
    auto *empty = new QLineEdit(&window);
    empty->setAccessibleName(QStringLiteral("Пустое"));
    auto *combo = new QComboBox(&window);
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("два"));
    combo->setAccessibleName(QStringLiteral("Список"));
    auto *spin = new QSpinBox(&window);
    spin->setValue(3);
    spin->setAccessibleName(QStringLiteral("Число"));
    for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(empty), static_cast<QWidget *>(combo),
                       static_cast<QWidget *>(spin)})
        v->addWidget(w);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTest::qWait(0);
    testsupport::ReaderLog reader;
    reader.ear().hearCarets();
    reader.ear().take();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QStringList lines;
        for (const testsupport::Heard &h : reader.ear().takeHeard())
            if (h.kind == testsupport::Heard::Focus || h.kind == testsupport::Heard::Caret || h.kind == testsupport::Heard::Selection)
                lines << h.line();
        return lines;
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString focus;
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, "Пустое"},
        {Qt::Key_Tab, Qt::NoModifier, "Список"},
        {Qt::Key_Tab, Qt::NoModifier, "Число"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Список"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Пустое"},
        {Qt::Key_Backtab, Qt::ShiftModifier, "Первое"},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.focus.toStdString());
        const QStringList lines = press(st.key, st.mods);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first().toStdString(), "focus " + st.focus.toStdString()) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.count(QStringLiteral("focus ") + st.focus), 1) << lines.join(QLatin1Char('|')).toStdString();
    }
    // The user moves the caret in the field reached: heard.
    const QStringList moved = press(Qt::Key_Home);
    EXPECT_TRUE(moved.contains(QStringLiteral("caret Первое"))) << moved.join(QLatin1Char('|')).toStdString();
}
