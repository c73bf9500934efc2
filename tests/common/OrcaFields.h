#pragma once
// The fields of a window met by Tab and Shift+Tab under Orca itself
// (ReaderLog::inOrcaSession): each is heard, its name once, as the focus
// arrives there, the first time too.
#include "OrcaTyping.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace testsupport {

struct OrcaField {
    QWidget *field;
    QString name; // what Orca says of it: its label or name
};

// Puts the focus on the first of `fields` (`backwards`: on the last) and lets
// Orca finish speaking, then presses Tab (Shift+Tab) once for each further
// one. After each press the focus is on that field and Orca has said its name
// exactly once, and before it nothing but its echo of the key and the frame
// entered: a field's text or selection told before its focus is heard ahead
// of the field, as if the user were there already.
inline void expectEachFieldHeardOnce(const QList<OrcaField> &fields, bool backwards)
{
    if (fields.isEmpty())
        return;
    const OrcaField &start = backwards ? fields.last() : fields.first();
    const OrcaSpeech atStart;
    start.field->setFocus();
    // Orca has caught up: on a busy machine it may still be telling of the
    // window when the first key goes.
    atStart.waitFor(start.name, 20000);
    orcaSettles(OrcaSpeech());
    const auto report = [](const QStringList &said) { return said.join(QStringLiteral(" | ")).toStdString(); };
    for (qsizetype step = 1; step < fields.size(); ++step) {
        const OrcaField &f = fields[backwards ? fields.size() - 1 - step : step];
        SCOPED_TRACE(f.name.toStdString() + (backwards ? " by Shift+Tab" : " by Tab"));
        const QStringList said = orcaSays({backwards ? QStringLiteral("shift+Tab") : QStringLiteral("Tab")}, f.name, 100, 1000);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(f.field->hasFocus()) << "the focus is on " << (focus ? focus->objectName().toStdString() : "nothing");
        EXPECT_EQ(saidTimes(said, f.name), 1) << report(said);
        for (const QString &s : said) {
            if (s.contains(f.name))
                break;
            // The key's echo, and the frame the focus enters ("Проверять panel.").
            EXPECT_TRUE(s == QLatin1String("tab") || s == QLatin1String("left shift") || s.endsWith(QLatin1String(" panel.")))
                << "before the field: " << report(said);
        }
    }
}

} // namespace testsupport
