// What the program's one reader handler lets through to the AT-SPI bus while
// a command tells it that a window is being built or is closing.
#include "ReaderLog.h"
#include "ReaderSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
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
