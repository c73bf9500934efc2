/*
 * Shows one message in the viewer pane: ShowMail reads it through the base object the context
 * supplies, fills the labels and caption, then puts the text in the box and colours it. The plain
 * text is also kept as a property of the document, because colouring changes what the box holds
 * and the UU checks that follow need the message as it was. Those checks decide whether a decoded
 * picture replaces its block and whether the decode button appears.
 */
#include "ShowMail.h"

#include "BaseBusy.h"
#include "CrLfPositions.h"
#include "MailViewerPane.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "Ui.h"
#include "VbError.h"
#include "VellButton.h"
#include "ViewerRules.h"
#include "clsFIPS_Base.h"
#include "modErrors.h"
#include "modTextWork.h"
#include "modUUCode.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

namespace ViewerShow {

namespace {

// The text the viewer was last given, before colouring put smiley pictures
// into it: the UU checks read the message from here.
const char *const kSourceText = "vlrSourceText";

// Text and property change together here, so the UU checks never work on the text of an earlier
// message. Colouring comes after this call, which clears it.
void setPlain(QTextEdit *box, const QString &text)
{
    TextColouring::of(box->document())->clear();
    box->setPlainText(text);
    box->document()->setProperty(kSourceText, text);
}

// The FIPS call takes no position, so ShowMail asks for kludges only after it has read the
// message.
QString kludgesOf(MessageBase &base, qint32 typeCode, qint32 position)
{
    if (typeCode == BaseTypeCode::Fips) {
        if (auto *fips = dynamic_cast<clsFIPS_Base *>(&base))
            return fips->GetMessageKluge();
        return QString();
    }
    return base.GetMessageKlugeByNum(position);
}

void uuChecks(MailViewerPane &pane, const ShowMailContext &ctx)
{
    QTextEdit *box = pane.MailViewer();
    const QVariant source = box->document()->property(kSourceText);
    // The property is missing until a text has been set through ShowMail; the box itself is read
    // then.
    const QString text = source.isValid() ? source.toString() : crLfTextOf(*box->document());
    bool picture = false;
    if (ctx.decodePicture) {
        const QImage img = ctx.decodePicture(text);
        if (!img.isNull())
            picture = ReplaceUuBlockByPicture(box, img);
    }
    pane.picDec()->setVisible(picture);
    QString fileName;
    // Uses the text taken before the picture went in, so the replacement cannot hide a file from
    // this check.
    const bool hasFile = ctx.checkDataUUE && ctx.checkDataUUE(text, fileName);
    if (hasFile)
        pane.cmdUUEDec()->setTag(fileName);
    pane.cmdUUEDec()->setVisible(hasFile);
}

// Events handled here may start another ShowMail, so this stays the last step: nothing after it
// touches the pane or the base.
void yieldOnce(const ShowMailContext &ctx)
{
    if (ctx.yield)
        ctx.yield();
    else
        QCoreApplication::processEvents();
}

} // namespace

bool ReplaceUuBlockByPicture(QTextEdit *box, const QImage &picture)
{
    // Read from the document and not from the saved source, because the positions must fit what
    // the box holds now, smiley pictures included.
    const QString text = crLfTextOf(*box->document());
    // The block the picture was decoded from: its begin line to its end line;
    // text on the lines before stays.
    const std::optional<modUUCode::TextRange> block = modUUCode::PictureBlock(text);
    if (!block)
        return false;
    // A line end is two characters in the CR LF text and one position in the document: after two
    // lines of four characters the block begins at 12 in the text but at 10 in the document.
    const CrLfMap map(text);
    QTextDocument *doc = box->document();
    const QUrl name(QStringLiteral("uu-picture:") + QString::number(block->begin));
    doc->addResource(QTextDocument::ImageResource, name, picture);
    QTextCursor c(doc);
    c.setPosition(map.toDocument(int(block->begin)));
    c.setPosition(map.toDocument(int(block->end)), QTextCursor::KeepAnchor);
    QTextImageFormat f;
    f.setName(name.toString());
    // Replaces the selected block; the image is found by the name under which the resource was
    // added above.
    c.insertImage(f);
    return true;
}

void ShowMail(MailViewerPane &pane, qint32 position, qint32 openInEditor, qint32 typeCode, qint32 currentMsgNum,
              const ShowMailContext &ctx)
{
    QTextEdit *box = pane.MailViewer();
    // A base another program keeps locked is told of in one box, at the end.
    const BaseBusy::Command busy;
    try {
        // Runs before the other context fields are read, so a setting it refreshes counts in this
        // same call.
        if (ctx.readSettings)
            ctx.readSettings();
        pane.setTerminalFont(ctx.terminalFont);
        MessageBase *base = ctx.baseForType ? ctx.baseForType(typeCode) : nullptr;
        if (base && openInEditor == 0 && position < 1) {
            // Nothing to show (an area whose last-read position is 0).
            pane.clearPane();
            TextColouring::of(box->document())->clear();
            // Emptied by hand, as this path does not go through setPlain.
            box->document()->setProperty(kSourceText, QString());
            pane.picDec()->setVisible(false);
            pane.cmdUUEDec()->setVisible(false);
            return;
        }
        // Without a base the labels and text stay as they are, and the UU checks below run on the
        // text already there.
        if (base) {
            base->GetMessageStatusByNum(position, 1);
            if (openInEditor != 0) {
                if (ctx.viewMail)
                    ctx.viewMail(base, currentMsgNum, 99);
            } else {
                if (typeCode == BaseTypeCode::Msg)
                    base->GetHeadesByNumAll(position);
                else
                    base->GetHeadesByNum(position);
                // A text that cannot be read shows empty, never the one read before.
                base->setMessage(QString());
                base->GetMessageByNum(position, true);
                const QString body = ViewerRules::PrepareBody(typeCode, base->Message());
                pane.flFrom()->setText(QStringLiteral("От кого: ") + base->From());
                pane.flFromAddr()->setText(base->FromAddr() + QStringLiteral(" (")
                                           + modTextWork::GetCityByAddress(base->FromAddr(), ctx.programFolder)
                                           + QLatin1Char(')'));
                pane.hfTo()->setText(QStringLiteral("Кому: ") + base->rTo());
                // The labels take the size of their new texts before rearrange() places them.
                for (QLabel *l : {pane.flFrom(), pane.flFromAddr(), pane.hfTo()})
                    l->adjustSize();
                pane.rearrange();
                pane.setCaption(typeCode, base->Subj(), position, base->MessageCount(),
                                Mod_UnixTime::UnixToDate(base->DateWritten()));
                if (ViewerRules::HidesTextForPoll(typeCode, base->Subj())) {
                    // This empties the saved source text too, so the UU checks see nothing of the
                    // hidden message.
                    setPlain(box, QString());
                } else {
                    const QString kludges = ctx.showKludges ? kludgesOf(*base, typeCode, position) : QString();
                    setPlain(box, ViewerRules::ViewerText(kludges, body, ctx.showKludges));
                    modTextWork::HingliteText(box, base, true, ctx.colours);
                }
            }
            // A negative result is an error code. The message is already on show by now and stays
            // there behind the box.
            const qint32 stored = base->GetLastReadMsgNum(currentMsgNum);
            if (stored < 0)
                ui::MsgBox(ViewerRules::LastReadFailureText(typeCode, stored), ui::vbOKOnly | ui::vbCritical);
        }
        // The dump replaces the text just shown, and the return below skips the UU checks.
        if (ctx.dump) {
            const qint32 code = ctx.dumpTypeCode ? ctx.dumpTypeCode() : typeCode;
            if (MessageBase *dumpBase = ctx.baseForType ? ctx.baseForType(code) : nullptr)
                setPlain(box, dumpBase->GetMessageDumpByNum(position));
            yieldOnce(ctx);
            return;
        }
        uuChecks(pane, ctx);
        yieldOnce(ctx);
    } catch (const VbError &e) {
        // What was set in the pane before the error stays; exceptions of other types pass on to
        // the caller.
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMain::ShowMail"));
    }
}

} // namespace ViewerShow
