#pragma once
// The program on the demo point (DemoProgramRun) worked as a user works it:
// an area opened by a click on its row, Down typed in the message list, the
// search window set for every area, a button clicked as the desktop delivers it.
#include "DemoProgram.h"
#include "frmFindDialog.h"
#include "jamBase.h"
#include "modFind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

class DemoAreaRun : public DemoProgramRun {
protected:
    // While it lives, every yield of a search runs `at`: true for the
    // search's own (one per area scanned), false for the JAM reader's.
    struct SearchYields {
        explicit SearchYields(const std::function<void(bool scanYield)> &at)
        {
            modFind::setYieldHook([at](bool) { at(true); });
            jamBase::setYieldHook([at] { at(false); });
        }
        ~SearchYields()
        {
            modFind::setYieldHook({});
            jamBase::setYieldHook([] { QCoreApplication::processEvents(); });
        }
        SearchYields(const SearchYields &) = delete;
        SearchYields &operator=(const SearchYields &) = delete;
    };

    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // Lets the loop run until `done` holds, for at most 10 s.
    static bool waitFor(const std::function<bool()> &done)
    {
        const QDeadlineTimer limit(10000);
        while (!done() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // A click on an area's row; the opening runs inside it.
    void clickArea(const QString &name)
    {
        QApplication::setActiveWindow(w.get());
        w->EchoList->setFocus();
        settle();
        const QModelIndex i = w->EchoList->areaModel()->index(rowOf(name), 0);
        ASSERT_TRUE(i.isValid()) << qPrintable(name);
        w->EchoList->scrollTo(i);
        QTest::mouseClick(w->EchoList->viewport(), Qt::LeftButton, {}, w->EchoList->visualRect(i).center());
        ASSERT_TRUE(waitFor([this] { return !w->AreaOpening(); }));
        settle();
    }
    QTreeView *list() const { return w->ListViewMode() == QLatin1String("TreeView") ? w->MailList : w->MailList2; }
    // Down typed in the message list, until the viewer shows the next message.
    void down()
    {
        const qint32 shown = w->MessageInView();
        type(Qt::Key_Down);
        ASSERT_TRUE(waitFor([&] { return w->MessageInView() != shown; })) << "Down showed nothing";
    }
    // The search window, set for a text in every area's headers and texts.
    frmFindDialog *searchAllAreas(const QString &text)
    {
        frmMain::hooks().ShowFindDialog();
        frmFindDialog *find = frmFindDialog::current();
        if (!find)
            return nullptr;
        find->findChild<QRadioButton *>(QStringLiteral("opAllEchos"))->click();
        find->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(text);
        find->findChild<QCheckBox *>(QStringLiteral("chkMessageFind"))->setChecked(true);
        find->findChild<QCheckBox *>(QStringLiteral("chkTheamFind"))->setChecked(true);
        find->findChild<QCheckBox *>(QStringLiteral("chkGoToFirstFind"))->setChecked(false);
        return find;
    }
    // The search's hits: "area|letter".
    static QStringList hitsOf(frmFindDialog *find)
    {
        QStringList hits;
        for (int r = 0; r < find->results().rowCount(); ++r)
            hits << find->results().hit(r).area + QLatin1Char('|') + find->results().hit(r).letter;
        return hits;
    }
    // A click on a button as the desktop delivers it: press and release posted.
    static void postClick(QWidget *button)
    {
        const QPointF at = QRectF(button->rect()).center();
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
};
