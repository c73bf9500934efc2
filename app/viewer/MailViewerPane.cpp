/*
 * Builds the pane that shows one message: a header box with sender, address, recipient and two
 * small signs, above a read-only text. A click on a header name, or on a word of the text, ends in
 * calls to the address book object; error 91 from such a call brings up a message box saying that
 * the plug-in is missing. The event filter feeds this path: it turns a mouse position into a word,
 * sets the cursor shape and translates Qt keys to Windows codes for scrolling and for viewerKeyUp.
 * Code that changes the header texts must size the labels and then call arrange(), because
 * positions are computed by hand.
 */
#include "MailViewerPane.h"

#include "ComObject.h"
#include "LinkLabel.h"
#include "PictureText.h"
#include "VbError.h"
#include "VellButton.h"
#include "ViewerRules.h"
#include "modErrors.h"
#include "modMain.h"
#include "modTextWork.h"
#include "CrLfPositions.h"
#include "TextHit.h"
#include "SafeTextEdit.h"
#include "Ui.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace {

// Matches digits:digits/digits with an optional dot and more digits, anywhere in the word:
// "(2:5020/400.7)" yields "2:5020/400.7". openWordLinks and updateLinkCursor share it, so the hand
// cursor and the address lookup agree on what an address is.
const QRegularExpression &addressPattern()
{
    static const QRegularExpression re(QStringLiteral("\\d+:\\d+/\\d+\\.{0,1}\\d*"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Fills the unused places of FindContact's five arguments; the address goes in the first place,
// the name in the second.
const QString kUndef = QStringLiteral("undef");

// The sign that a picture was decoded into the text.
QPixmap pictureSign()
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(40, 60, 110));
    p.setBrush(QColor(200, 225, 255));
    p.drawRect(1, 2, 13, 11);
    p.setBrush(QColor(60, 150, 60));
    p.drawPolygon(QPolygon({QPoint(2, 12), QPoint(6, 6), QPoint(9, 10), QPoint(11, 8), QPoint(13, 12)}));
    p.setBrush(QColor(240, 200, 40));
    p.drawEllipse(9, 4, 3, 3);
    return pm;
}

QPixmap attachmentSign()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.drawRoundedRect(QRectF(5, 1.5, 5, 12), 2.5, 2.5);
    p.drawLine(QPointF(7.5, 4), QPointF(7.5, 11));
    return pm;
}

// The header links pass false for both flags, openWordLinks passes true for both; pluginWord only
// switches the spelling of the first word.
void showMissingAddressBook(bool systemModal, bool pluginWord)
{
    const QString text = pluginWord ? QStringLiteral("Плагин Perslist.dll не зарегистрирован или не найден.")
                                    : QStringLiteral("Плугин Perslist.dll не зарегистрирован или не найден.");
    ui::MsgBox(text, ui::vbOKOnly | ui::vbExclamation | (systemModal ? ui::vbSystemModal : 0));
}

} // namespace

// Gives the Windows virtual key code that the scroll rule in eventFilter and the receivers of
// viewerKeyUp work with.
int WindowsKeyCode(const QKeyEvent *e)
{
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    const int k = e->key();
    // Qt uses the same key values for both rows of digits, so the keypad is tested first: keypad 8
    // gives 104, while the 8 of the main row gives 56. Keypad keys not listed here, such as Enter,
    // go on to the general table.
    if (keypad) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return 96 + (k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        default: break;
        }
    }
    switch (k) {
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: break;
    }
    // Both systems number the function keys in sequence, so F5 becomes 112 + 4 = 116.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    // Qt's values for digits and capital letters are their ASCII codes, which Windows uses as
    // well; A is 65 in both.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return k;
    return k & 0xFF;
}

MailViewerPane::MailViewerPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MailViewerC"));
    m_head = new QGroupBox(QStringLiteral("Тема Письма"), this);
    m_head->setObjectName(QStringLiteral("MailHead"));
    // arrange() reads this height to place the text, and the signs at y 42 with 16 pixels of
    // height must fit inside it.
    m_head->setFixedHeight(64);
    // The names are links to the address book: Tab reaches them, Enter runs them.
    auto *from = new LinkLabel(QStringLiteral("От кого"), m_head);
    m_from = from;
    m_from->setObjectName(QStringLiteral("flFrom"));
    m_fromAddr = new QLabel(QStringLiteral("Адрес"), m_head);
    m_fromAddr->setObjectName(QStringLiteral("flFromAddr"));
    auto *to = new LinkLabel(QStringLiteral("Кому"), m_head);
    m_to = to;
    m_to->setObjectName(QStringLiteral("hfTo"));
    m_to->setStyleSheet(QStringLiteral("color: #0000C0"));
    // The filter only sets the cursor shape over the names; clicks and Enter arrive through the
    // activated signal.
    for (QLabel *l : {m_from, m_to})
        l->installEventFilter(this);
    connect(from, &LinkLabel::activated, this, &MailViewerPane::flFrom_Click);
    connect(to, &LinkLabel::activated, this, &MailViewerPane::hfTo_Click);

    m_uuDec = new VellButton(m_head);
    m_uuDec->setObjectName(QStringLiteral("cmdUUEDec"));
    m_uuDec->resize(16, 16);
    m_uuDec->setPicture(attachmentSign());
    m_uuDec->setToolTipText(QStringLiteral("Присоедененный файл"));
    m_uuDec->setAccessibleName(QStringLiteral("Присоедененный файл"));
    // arrange() places both signs even while they are hidden, so showing one later needs no new
    // layout.
    m_uuDec->setVisible(false);
    connect(m_uuDec, &VellButton::Click, this, &MailViewerPane::uuDecodeClicked);

    m_picDec = new QLabel(m_head);
    m_picDec->setObjectName(QStringLiteral("picDec"));
    m_picDec->setPixmap(pictureSign());
    m_picDec->resize(16, 16);
    const QString picTip = QStringLiteral("Появление этого значка символизирует наличие картинки в письме");
    m_picDec->setToolTip(picTip);
    m_picDec->setAccessibleName(picTip);
    m_picDec->setVisible(false);

    m_viewer = new ui::SafeTextEdit(this);
    // A smiley's picture is read as the characters it stands for.
    ui::ReadPicturesAsText(m_viewer);
    m_viewer->setObjectName(QStringLiteral("MailViewer"));
    m_viewer->setReadOnly(true);
    m_viewer->setUndoRedoEnabled(false);
    // Must follow setReadOnly, which chooses interaction flags of its own and would take keyboard
    // selection away again.
    m_viewer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_viewer->setAccessibleName(QStringLiteral("Текст письма"));
    // Two filters are needed: key events reach the editor itself, mouse events reach its viewport.
    m_viewer->installEventFilter(this);
    m_viewer->viewport()->installEventFilter(this);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering.
    m_viewer->viewport()->setMouseTracking(true);
    // Gives setTerminalFont(false) a valid font to return to even if setViewerFont was never
    // called.
    m_settingsFont = m_viewer->font();
    arrange();
}

// Writes the title directly and leaves m_caption alone; setCaptionCount sees the two differ and
// does not bring the old caption back. The labels are sized before arrange(), which places the
// address by the width of the sender.
void MailViewerPane::clearPane()
{
    m_viewer->clear();
    m_from->setText(QStringLiteral("От кого: "));
    m_to->setText(QStringLiteral("Кому: "));
    m_fromAddr->setText(QStringLiteral("Адрес: "));
    m_head->setTitle(QStringLiteral("Письма отсутствуют"));
    m_from->adjustSize();
    m_fromAddr->adjustSize();
    m_to->adjustSize();
    arrange();
}

void MailViewerPane::setCaption(qint32 typeCode, const QString &subj, qint32 position, qint32 count,
                                const QString &dateText)
{
    // The values stand in the order of the struct's members, not of the parameters. The whole
    // struct is built before it is assigned, which matters because setCaptionCount passes
    // m_caption's own subject and date by reference.
    m_caption = {typeCode, position, count, subj, dateText,
                 ViewerRules::MailCaption(typeCode, subj, position, count, dateText)};
    m_head->setTitle(m_caption.text);
}

void MailViewerPane::setCaptionCount(qint32 count, qint32 position)
{
    // Only the caption of a message: an emptied pane keeps its own.
    if (m_caption.text.isEmpty() || m_head->title() != m_caption.text)
        return;
    // A position of 0 or less keeps the stored one: at 5 of 20, a count of 21 with position 0
    // gives 5 of 21.
    setCaption(m_caption.typeCode, m_caption.subj, position > 0 ? position : m_caption.position, count, m_caption.date);
}

// In terminal mode the font is only remembered; setTerminalFont(false) applies it.
void MailViewerPane::setViewerFont(const QFont &f)
{
    m_settingsFont = f;
    if (!m_terminal)
        m_viewer->setFont(f);
}

void MailViewerPane::setTerminalFont(bool on)
{
    // Only the switch from off to on saves the font; a second call with true would otherwise store
    // the terminal font as the one from the settings.
    if (on && !m_terminal)
        m_settingsFont = m_viewer->font(); // what the settings gave the viewer
    m_terminal = on;
    if (on) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), mono.family()});
        mono.setPointSize(9);
        mono.setBold(false);
        mono.setItalic(false);
        m_viewer->setFont(mono);
    } else {
        m_viewer->setFont(m_settingsFont);
    }
}

// Sets one size on the whole text, taken from its first character, so differing sizes become equal
// while colours and weight stay. The size lives in the character formats, so a later setFont does
// not change it for this text. With a 10 point font, steps of 2 give 12, then 14; the result never
// falls below 1.
void MailViewerPane::stepFontSize(int points)
{
    QTextCursor all(m_viewer->document());
    all.select(QTextCursor::Document);
    QTextCursor first(m_viewer->document());
    qreal size = first.charFormat().fontPointSize();
    // A format without a size of its own reports 0; the widget's font then supplies the starting
    // value.
    if (size <= 0)
        size = m_viewer->font().pointSizeF();
    const qreal next = std::max<qreal>(1, size + points);
    QTextCharFormat f;
    f.setFontPointSize(next);
    all.mergeCharFormat(f);
    // Drops the selection and puts the caret at the beginning.
    QTextCursor start = m_viewer->textCursor();
    start.setPosition(0);
    m_viewer->setTextCursor(start);
}

void MailViewerPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Lays out everything from the current sizes; the lower bounds of 0 keep a very small pane from
// producing negative values. With a width of 500, the picture sign stands at 500 - 16 - 7 = 477
// and the button at 500 - 32 - 9 = 459, leaving 2 pixels between them.
void MailViewerPane::arrange()
{
    const int w = width(), h = height();
    m_head->setGeometry(0, 0, std::max(0, w - 2), m_head->height());
    m_picDec->move(std::max(0, w - m_picDec->width() - 3 - 4), 42);
    m_uuDec->move(std::max(0, w - m_picDec->width() - m_uuDec->width() - 5 - 4), 42);
    m_from->move(8, 20);
    // The address starts at 200, or 24 pixels after a long sender: a label 220 wide moves it to 8
    // + 220 + 24 = 252.
    m_fromAddr->move(std::max(200, m_from->x() + m_from->width() + 24), 20);
    m_to->move(8, 40);
    const int top = m_head->height() + 3;
    m_viewer->setGeometry(0, top, w, std::max(0, h - top));
}

// ---------------------------------------------------------------- links

void MailViewerPane::flFrom_Click()
{
    // The text given in the constructor names nobody, so there is nothing to look up.
    if (m_from->text().toLower() == QStringLiteral("от кого"))
        return;
    const QString name = m_from->text().mid(8);
    const QString address = m_fromAddr->text().section(QLatin1Char(' '), 0, 0);
    qint32 lastError = 0;
    // Starts as true, so when the search throws, the second step still asks for the contact's
    // display rather than for adding one.
    bool found = true;
    try {
        found = com::Call(modCommon::AddressBook, QStringLiteral("FindContact"), {kUndef, name, kUndef, kUndef, kUndef}).toBool();
    } catch (const VbError &e) {
        lastError = e.number;
    }
    try {
        if (found)
            com::Call(modCommon::AddressBook, QStringLiteral("DisplayContacts"), {address});
        else
            com::Call(modCommon::AddressBook, QStringLiteral("DisplayAddContacts"), {address, name});
    } catch (const VbError &e) {
        lastError = e.number;
    }
    // The number is not cleared between the steps: a 91 from the search still shows the box if the
    // display call succeeds. Other errors end here without a message.
    if (lastError == 91)
        showMissingAddressBook(false, false);
}

void MailViewerPane::hfTo_Click()
{
    const QString caption = m_to->text();
    // "Кому: " is six characters long, so mid(6) leaves the name; a message to "all" has no single
    // person to look up.
    if (caption.toLower() == QStringLiteral("кому") || caption.mid(6).trimmed().toLower() == QStringLiteral("all"))
        return;
    const QString name = caption.mid(6);
    qint32 lastError = 0;
    bool found = true;
    try {
        found = com::Call(modCommon::AddressBook, QStringLiteral("FindContact"), {kUndef, name, kUndef, kUndef, kUndef}).toBool();
    } catch (const VbError &e) {
        lastError = e.number;
    }
    try {
        // The address left out is the empty text; "undef" marks an omitted argument of the search only.
        com::Call(modCommon::AddressBook, found ? QStringLiteral("DisplayContacts") : QStringLiteral("DisplayAddContacts"),
                  {QString(), name});
    } catch (const VbError &e) {
        lastError = e.number;
    }
    if (lastError == 91)
        showMissingAddressBook(false, false);
}

void MailViewerPane::MailViewer_Click()
{
    openWordLinks(modTextWork::GetWordAtCaret(m_viewer));
}

// Goes from the point to a document position, then to an offset in the CR LF text, then to the
// word. In "ab", line break, "cd", the c is document position 3 but offset 4, and WordAroundIndex
// receives 5. An empty result means there is no character under the point.
QString MailViewerPane::wordUnderPoint(const QPoint &viewportPoint) const
{
    const int docPos = CharacterUnderPoint(m_viewer, viewportPoint);
    if (docPos < 0)
        return QString();
    // Text and map are made anew for each call, so their offsets fit the document as it stands
    // now.
    const QString text = crLfTextOf(*m_viewer->document());
    const int offset = CrLfMap(text).toOffset(docPos);
    if (offset < 0 || offset >= text.size())
        return QString();
    return modTextWork::WordAroundIndex(text, offset + 1);
}

// Takes words from the caret and from the mouse alike; an empty word matches neither pattern. A
// VbError in the address part leaves the whole block, so the second check is then skipped.
void MailViewerPane::openWordLinks(const QString &word)
{
    try {
        const auto m = addressPattern().match(word);
        if (m.hasMatch()) {
            const QString address = m.captured(0);
            const bool found = com::Call(modCommon::AddressBook, QStringLiteral("FindContact"),
                                         {address, kUndef, kUndef, kUndef, kUndef}).toBool();
            // A known address opens its contact; an unknown one is added only after the user says
            // yes.
            if (found) {
                com::Call(modCommon::AddressBook, QStringLiteral("DisplayContacts"), {address});
            } else if (ui::MsgBox(QStringLiteral("Контакт с адресом: ") + address + QStringLiteral(" не найден!\r\nДобавить?"),
                                  ui::vbYesNo | ui::vbInformation) == ui::vbYes) {
                com::Call(modCommon::AddressBook, QStringLiteral("DisplayAddContacts"), {address});
            }
        }
        static const QRegularExpression plus(QStringLiteral("\\+(.*?)\\s"));
        if (const auto p = plus.match(word); p.hasMatch())
            ui::MsgBox(QStringLiteral("Test!\r\nGenerate AreaFix request for ") + p.captured(0), ui::vbOKOnly | ui::vbQuestion);
    } catch (const VbError &e) {
        if (e.number == 91)
            showMissingAddressBook(true, true);
        else
            modErrors::ReportError(e.number, e.description, QStringLiteral("frmMain::MailViewer_Click"));
    }
}

void MailViewerPane::updateLinkCursor(const QPoint &viewportPoint)
{
    // The hand only where a click opens something: on an address's own characters.
    const QString word = wordUnderPoint(viewportPoint);
    // Both branches set a shape, because the hand would otherwise remain after the mouse leaves an
    // address.
    if (addressPattern().match(word).hasMatch())
        m_viewer->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_viewer->viewport()->setCursor(Qt::IBeamCursor);
}

// Watches without consuming: the label and viewport branches return false, and keys go on to the
// base class, so the widgets still do their own work with each event.
bool MailViewerPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_from || watched == m_to) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            auto *label = static_cast<QLabel *>(watched);
            const QString lower = label->text().toLower();
            const bool design = lower == (label == m_from ? QStringLiteral("от кого") : QStringLiteral("кому"));
            const bool all = label == m_to && label->text().mid(6).trimmed().toLower() == QStringLiteral("all");
            if (!design && !all)
                label->setCursor(Qt::PointingHandCursor);
        }
        return false;
    }
    if (watched == m_viewer->viewport()) {
        if (event->type() == QEvent::MouseMove)
            updateLinkCursor(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Only a click on a word's own characters; empty space around the text does nothing.
            const QString word = wordUnderPoint(static_cast<QMouseEvent *>(event)->position().toPoint());
            // Queued, so that the editor finishes handling the release before a message box or the
            // address book can open. The word is copied into the call, and the call is dropped if
            // the pane is destroyed first.
            if (!word.isEmpty())
                QMetaObject::invokeMethod(this, [this, word] { openWordLinks(word); }, Qt::QueuedConnection);
        }
        return false;
    }
    if (watched == m_viewer) {
        if (event->type() == QEvent::KeyPress) {
            const int code = WindowsKeyCode(static_cast<QKeyEvent *>(event));
            QScrollBar *bar = m_viewer->verticalScrollBar();
            // Page Up and keypad 8 (104) scroll one step up, Page Down and keypad 2 (98) one step
            // down; the editor still receives the key afterwards.
            if (code == 33 || code == 104)
                bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            else if (code == 34 || code == 98)
                bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else if (event->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(event);
            // A held key may send repeated releases; only the real one is reported, so one press
            // gives one signal.
            if (!k->isAutoRepeat())
                emit viewerKeyUp(WindowsKeyCode(k));
        }
    }
    return QWidget::eventFilter(watched, event);
}
