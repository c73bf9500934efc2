// The viewer pane's ShowMail: a plain form until the viewer's colouring,
// smileys and pictures replace this file. It marks the message read and
// stores it as the area's last-read position, and leaves its header and text
// in the base object, where the message commands read them.
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "frmMain.h"

#include <QGroupBox>
#include <QLabel>
#include <QTextEdit>

void frmMain::ShowMail(qint32 number, qint32 openInEditor, qint32 typeCode)
{
    MessageBase *b = baseObject(typeCode);
    if (!b)
        return;
    ReadSettings();
    if (openInEditor != 0) {
        if (hooks().ViewMail)
            hooks().ViewMail(b, m_CurrentMsgNum, 99);
        return;
    }
    if (number < 1 || number > b->MessageCount())
        return;
    b->GetMessageStatusByNum(number, 1);
    if (typeCode == 1)
        b->GetHeadesByNumAll(number);
    else
        b->GetHeadesByNum(number);
    b->GetMessageByNum(number);
    flFrom->setText(QStringLiteral("От кого: ") + b->From());
    flFromAddr->setText(b->FromAddr());
    hfTo->setText(QStringLiteral("Кому: ") + b->rTo());
    MailHead->setTitle(b->Subj() + QStringLiteral("  [") + QString::number(number) + QLatin1Char('/')
                       + QString::number(b->MessageCount()) + QStringLiteral("]  ")
                       + Mod_UnixTime::UnixToDate(b->DateWritten()));
    QString text = b->Message();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString shown;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.startsWith(QChar(1)))
            shown += line + QLatin1Char('\n');
    MailViewer->setPlainText(shown);
    b->GetLastReadMsgNum(m_CurrentMsgNum);
}
