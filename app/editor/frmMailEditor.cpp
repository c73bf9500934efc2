/*
 * The editor window for one message: it opens on a message base, fills header, flags and text,
 * takes edits, and saves or exports the result. Open and ShowFromPerslist prepare the mode and
 * m_base, then run Form_Load, which builds the text through MailTemplate and sets the lights.
 * WriteMessage checks the fields and picks a save routine by mode. While m_loading is set, changes
 * made by the program do not mark the message as edited; m_txtChangeFlag decides whether closing
 * asks. Several methods yield to the event loop, so m_opening and m_saving keep out a second run.
 */
#include "frmMailEditor.h"

#include "BaseBusy.h"

#include "CloseQuestion.h"
#include "CodePage.h"
#include "ComObject.h"
#include "EditorHost.h"
#include "EditorRules.h"
#include "EditorSeams.h"
#include "MailTemplate.h"
#include "MainIcons.h"
#include "ToolBarKeys.h"
#include "MainRules.h"
#include "MenuKeys.h"
#include "MessageBase.h"
#include "Mod_UnixTime.h"
#include "OriginFile.h"
#include "ReaderSupport.h"
#include "RegularFile.h"
#include "SettingsKeys.h"
#include "TextHit.h"
#include "TypeAhead.h"
#include "CrLfPositions.h"
#include "SafeTextEdit.h"
#include "Decoration.h"
#include "Ui.h"
#include "VbColor.h"
#include "VbError.h"
#include "VellButton.h"
#include "WindowRole.h"
#include "frmDisplayOrigins.h"
#include "frmEchoSelect.h"
#include "modCommon.h"
#include "modCommonDialog.h"
#include "modErrors.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QMimeData>
#include <QMoveEvent>
#include <QWindow>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace EditorModes;

namespace {

// Stored places and sizes are in twips too: 3000 twips are 200 pixels.
constexpr int kTwipsPerPixel = 15;
const QString kCrLf = QStringLiteral("\r\n");

// Lets waiting events run in the middle of a method, or calls the hook in their place. A key, a
// click or a close may be handled in here, so a caller must not rely on the window being as it was
// before.
void DoEvents()
{
    if (frmMailEditor::yieldHook())
        frmMailEditor::yieldHook()();
    else
        QCoreApplication::processEvents();
}

// One flag button. The index is its place in cmdFlag, lblFlg and m_lit and also the flag number
// that EditorRules and EditorSave work with.
struct FlagSpec {
    int index;
    const char *label;
    const char *tip;
};
// There are no entries for 12 to 14, so code that walks cmdFlag has to test for null. The texts
// are UTF-8 and are converted when the header is built.
const FlagSpec kFlags[] = {
    {0, "Loc", "Письмо было написано здесь"},
    {1, "K/s", "Удалить после посылки"},
    {2, "Snt", "Письмо уже отправлено"},
    {3, "Crh", "Послать немедленно"},
    {4, "Dir", "Отправить напрямую"},
    {5, "Pvt", "Личное сообщение"},
    {6, "RqR", "Требуется подтверждение о почтении"},
    {7, "RqA", "Путь письма будет прослежен"},
    {8, "ReR", "Это подтверждение о прочтении"},
    {9, "Hld", "Задержать письмо"},
    {10, "Att", "Прицелен файл"},
    {11, "Frq", "Файловый запрос"},
    {15, "Typ", "Тип Сообщения"},
};

// Green for lit, grey for unlit. The outline starts at 1.5 so that the smoothed circle stays
// inside the 14 x 14 picture.
QPixmap lightPicture(bool lit)
{
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(lit ? QColor(40, 200, 60) : QColor(150, 150, 150));
    p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return pm;
}

// A null base gives an empty type, which newBaseFor answers with null; Open then reports one and
// the same error for a missing base and an unknown type.
QString typeOf(const MessageBase *b) { return b ? b->BaseType() : QString(); }

// Text of a part of the message for the clipboard: LF line ends, each smiley
// picture as the text it stands for.
QString ClipboardTextOf(const QTextDocumentFragment &part)
{
    // DocumentText works on a whole document, so the fragment is put into a temporary one first.
    QTextDocument doc;
    QTextCursor(&doc).insertFragment(part);
    return EditorSave::DocumentText(doc).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// The message text box; its own copy and cut (Ctrl+C, Ctrl+X) put smileys as text too.
class MessageTextBox : public ui::SafeTextEdit {
public:
    using ui::SafeTextEdit::SafeTextEdit;

protected:
    // Called by QTextEdit for copy, cut and drag. The HTML keeps the formatting for programs that
    // take it; the plain text is built separately because Qt's own text of a selection has only a
    // replacement character where a picture stands.
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextDocumentFragment part = textCursor().selection();
        auto *data = new QMimeData;
        data->setHtml(part.toHtml());
        data->setText(ClipboardTextOf(part));
        return data;
    }
};

// The names are compared exactly, letter case included. The caller owns the new base, which has no
// file set yet, and must test for null.
std::unique_ptr<MessageBase> newBaseFor(const QString &baseType)
{
    if (baseType == QLatin1String("JAM"))
        return MessageBase::create(BaseTypeCode::Jam);
    if (baseType == QLatin1String("MSG"))
        return MessageBase::create(BaseTypeCode::Msg);
    if (baseType == QLatin1String("SQU"))
        return MessageBase::create(BaseTypeCode::Squish);
    if (baseType == QLatin1String("FIPS"))
        return MessageBase::create(BaseTypeCode::Fips);
    return nullptr;
}

// Calls a member of the program's echo reader by name and returns the result as text, so callers
// convert numbers back themselves. It throws without a reader, and callers need a try block around
// it.
QString echoReaderText(const char *member, const QVariantList &args)
{
    if (!modCommon::EchoReader)
        throw VbError(VbErr::ObjectNotSet);
    return com::Call(modCommon::EchoReader, QString::fromLatin1(member), args).toString();
}

// The modifiers as a sum: the code tests 1 for Shift, 2 for Ctrl and 4 for Alt. Comparing with ==
// 2 therefore means Ctrl alone, not Ctrl with Shift.
int shiftOf(Qt::KeyboardModifiers m) { return MainRules::ShiftState(m); }

// A view is only read: its text can be selected and copied, and Tab leaves it.
void setViewOnly(QTextEdit *box, bool view)
{
    // setReadOnly picks interaction flags of its own, so the flags that add selection by keyboard
    // must be set after it. With view false it brings back the flags for editing.
    box->setReadOnly(view);
    box->setTabChangesFocus(view);
    if (view)
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

} // namespace

// ---- seams ----

std::function<void(frmMailEditor *)> &frmMailEditor::runModal()
{
    // The default may be replaced through the returned reference. The editor is a plain widget
    // without exec, so the modal state is made here from window modality and a local event loop.
    static std::function<void(frmMailEditor *)> f = [](frmMailEditor *w) {
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        w->raise();
        w->activateWindow();
        QEventLoop loop;
        QPointer<frmMailEditor> guard(w);
        // Sleeps until events arrive and looks again after each batch. Closing hides the window
        // and ends the loop; if the window was deleted meanwhile, the guard is null and w must not
        // be touched.
        while (guard && guard->isVisible())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        // The same window object serves later openings, which are not modal unless
        // ShowFromPerslist runs them.
        if (guard)
            guard->setWindowModality(Qt::NonModal);
    };
    return f;
}

std::function<QStringList(frmMailEditor *, bool)> &frmMailEditor::chooseAreas()
{
    // Shows the area dialog and returns its choice. The result takes a detour: the dialog writes
    // SelectedEchos of its parent form, this window, and it is read from there after exec. A list
    // whose first text is empty means that nothing was chosen.
    static std::function<QStringList(frmMailEditor *, bool)> f = [](frmMailEditor *w, bool selectEcho) {
        frmEchoSelect dlg(w);
        dlg.setParentForm(w);
        dlg.setSelectEcho(selectEcho);
        // The netmail folder is a target of its own beside the echo areas.
        dlg.extraAreas = {QStringLiteral("NETMAIL")};
        if (w->host())
            dlg.selectedArea = [w] { return w->host()->AreaName(); };
        // Without this, a choice left from an earlier dialog could pass for the new one if the
        // hand-back failed.
        w->setSelectedEchos({});
        // Keys typed from the command on tick its areas.
        const TypeAhead::Command command;
        TypeAhead::opened(&dlg);
        TypeAhead::filled();
        dlg.exec();
        return w->SelectedEchos();
    };
    return f;
}

bool &frmMailEditor::sweepLights()
{
    // One switch for all editor windows. Set to false, it spares the opening the pauses of
    // SweepLights.
    static bool sweep = true;
    return sweep;
}

QString &frmMailEditor::programDir()
{
    // Empty means the default folder: Form_Load then takes the application's folder, and the
    // origin picker the program folder.
    static QString dir;
    return dir;
}

std::function<void()> &frmMailEditor::yieldHook()
{
    static std::function<void()> hook;
    return hook;
}

const QStringList &frmMailEditor::SmileyTexts()
{
    // The position is the button number: cmdSmile_Click inserts the text with its leading blank,
    // while the captions are trimmed. Entries from 16 on get wide buttons with a row of their own,
    // so inserting a text earlier in the list also changes the layout.
    static const QStringList t{QStringLiteral(" :)"),  QStringLiteral(" ;)"),   QStringLiteral(" :("),
                               QStringLiteral(" :`("), QStringLiteral(" :D"),   QStringLiteral(" :\\"),
                               QStringLiteral(" 8)"),  QStringLiteral(" xx("),  QStringLiteral(" :P"),
                               QStringLiteral(" :O"),  QStringLiteral(" lol"),  QStringLiteral(" %)"),
                               QStringLiteral(" :]"),  QStringLiteral(" :o)"),  QStringLiteral(" :["),
                               QStringLiteral(" beer"), QStringLiteral(" tnx!"), QStringLiteral(" :*"),
                               QStringLiteral(" O:-)")};
    return t;
}

// Keys pressed while a widget of the window had the focus. The editor acts on
// key releases; one whose press closed another window (the origin picker, a
// box) comes up over the editor and is not its own.
class OwnKeyPresses : public QObject {
public:
    // The filter sits on the application, not on the window, because it must also see presses that
    // go to other windows.
    explicit OwnKeyPresses(QWidget *window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }
    // True (once) when the key's press went to the window.
    bool take(int key) { return m_keys.remove(key); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt passes a key through the filter for the native window object as well as for the
        // widget; only the widget tells which top-level window had the focus.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // A press elsewhere also removes the key. Otherwise a press whose release never came
            // here would stay in the set and let a later, foreign release pass as the editor's
            // own.
            if (static_cast<QWidget *>(watched)->window() == m_window)
                m_keys.insert(key);
            else
                m_keys.remove(key);
        }
        // It only takes notes; the event always goes on to its widget.
        return false;
    }

private:
    QWidget *m_window;
    QSet<int> m_keys;
};

// ---- construction ----

frmMailEditor::frmMailEditor(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmMailEditor"));
    ui::AnnounceAsWindow(this);
    setWindowTitle(QStringLiteral("Редактор::"));
    // 514 x 419 pixels. buildControls raises the size and the minimum further when the layout
    // needs more room.
    resize(7710 / kTwipsPerPixel, 6285 / kTwipsPerPixel);
    setMinimumSize(510, 300);
    m_ownPresses = new OwnKeyPresses(this);
    buildControls();
}

frmMailEditor::~frmMailEditor() = default;

void frmMailEditor::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto *cool = new QVBoxLayout(CoolBar1);
    cool->setContentsMargins(4, 2, 4, 2);
    // The toolbar and header are created as children of the window and pass to CoolBar1 when its
    // layout takes them.
    buildToolbar();
    cool->addWidget(ToolBar);
    buildHeader();
    cool->addWidget(Picture1);
    layout->addWidget(CoolBar1);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    rtfMessage = new MessageTextBox(this);
    rtfMessage->setObjectName(QStringLiteral("rtfMessage"));
    rtfMessage->setToolTip(QStringLiteral("Текст письма"));
    rtfMessage->setAccessibleName(QStringLiteral("Текст письма"));
    // Pasted and dropped text comes in without its formatting; the colours in the box are put
    // there by colourText.
    rtfMessage->setAcceptRichText(false);
    // A long line is not wrapped on screen. The breaks that rtfMessage_KeyPress puts in are real
    // line ends and are saved with the message.
    rtfMessage->setLineWrapMode(QTextEdit::NoWrap);
    // Keys arrive at the text box, mouse events at its viewport, so both need the filter. Mouse
    // tracking reports moves without a pressed button, which the hand cursor over addresses
    // depends on.
    rtfMessage->installEventFilter(this);
    rtfMessage->viewport()->installEventFilter(this);
    rtfMessage->viewport()->setMouseTracking(true);
    connect(rtfMessage, &QTextEdit::textChanged, this, [this] { markChanged(); });
    middle->addWidget(rtfMessage, 1);

    fraSmiles = new QGroupBox(this);
    fraSmiles->setObjectName(QStringLiteral("fraSmiles"));
    auto *smiles = new QGridLayout(fraSmiles);
    smiles->setContentsMargins(3, 3, 3, 3);
    smiles->setSpacing(2);
    // The first sixteen buttons fill rows 0 to 7 in pairs. Number 16 goes to row 8 across both
    // columns, 17 to row 9 and 18 to row 10.
    for (int i = 0; i < SmileyTexts().size(); ++i) {
        auto *b = new VellButton(fraSmiles);
        b->setObjectName(QStringLiteral("cmdSmile%1").arg(i));
        b->setCaption(SmileyTexts().at(i).trimmed());
        b->setToolTipText(QStringLiteral("Смайлик"));
        b->setAccessibleName(QStringLiteral("Смайлик ") + SmileyTexts().at(i).trimmed());
        b->setFixedSize(i >= 16 ? QSize(50, 20) : QSize(36, 20));
        connect(b, &VellButton::Click, this, [this, i] { cmdSmile_Click(i); });
        if (i >= 16)
            smiles->addWidget(b, 8 + (i - 16), 0, 1, 2, Qt::AlignHCenter);
        else
            smiles->addWidget(b, i / 2, i % 2);
        cmdSmile << b;
    }
    // Row 11 is the first one below the last button; it takes the spare height, so the buttons
    // stay together at the top.
    smiles->setRowStretch(11, 1);
    // 84 pixels: two buttons of 36, the gap of 2 between them, and 10 for the margins and frame.
    fraSmiles->setFixedWidth(2 * 36 + 2 + 10);
    middle->addWidget(fraSmiles);
    layout->addLayout(middle, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAccessibleName(QStringLiteral("Строка состояния"));
    StatusPanel1 = new QLabel(StatusBar);
    StatusPanel2 = new QLabel(StatusBar);
    // An empty panel is passed over; one with text reads by it.
    Decoration::markWhileEmpty(StatusPanel1);
    Decoration::markWhileEmpty(StatusPanel2);
    StatusBar->addWidget(StatusPanel1, 1);
    StatusBar->addWidget(StatusPanel2, 1);
    layout->addWidget(StatusBar);
    // The smiley column needs its full height: never shorter than the layout allows.
    setMinimumSize(minimumSize().expandedTo(layout->minimumSize()));
    resize(size().expandedTo(minimumSize()));

    // Alt+R opens this menu from rtfMessage_KeyUp. Its three inserts are the same as those in the
    // menu of toolbar button 6.
    mnuAltR = new QMenu(QStringLiteral("mnuAltR"), this);
    mnuAltR->setObjectName(QStringLiteral("mnuAltR"));
    QAction *a = mnuAltR->addAction(QStringLiteral("Файл как &простой текст"), this, [this] { mnuAltRFilePlain_Click(); });
    a->setObjectName(QStringLiteral("mnuAltRFilePlain"));
    a = mnuAltR->addAction(QStringLiteral("Файл как &цитированный текст"), this, [this] { mnuAltRFileCitat_Click(); });
    a->setObjectName(QStringLiteral("mnuAltRFileCitat"));
    a = mnuAltR->addAction(QStringLiteral("Файл закодироваать в виде &UUE"), this, [this] { mnuAltRFileUUE_Click(); });
    a->setObjectName(QStringLiteral("mnuAltRFileUUE"));

    // Tab types a tab in the text: the toolbar is the stop Shift+Tab reaches from it.
    ToolBarKeys::Install(ToolBar);
    ToolBarKeys::PlaceBefore(ToolBar, rtfMessage);
}

void frmMailEditor::buildToolbar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setAccessibleName(QStringLiteral("Панель инструментов"));
    ToolBar->setIconSize(QSize(22, 22));
    struct Button {
        const char *tip, *theme, *glyph;
    };
    // An entry's place plus one is its button index in toolButton, ToolBar_ButtonClick and the
    // object names. The separators use up 2, 7 and 9, so a new entry in the middle moves the
    // numbers of those after it. The loop below counts to 10, the length of this table.
    const Button buttons[] = {
        {"Отправить", "mail-send", "✉"},
        {nullptr, nullptr, nullptr},
        {"Вырезать", "edit-cut", "✂"},
        {"Копировать", "edit-copy", "❐"},
        {"Вставить", "edit-paste", "▤"},
        {"Вставить текст из файла как...", "insert-text", "≡"},
        {nullptr, nullptr, nullptr},
        {"Отменить", "edit-undo", "↶"},
        {nullptr, nullptr, nullptr},
        {"Сохранить как", "document-save-as", "⇩"},
    };
    for (int i = 0; i < 10; ++i) {
        const Button &b = buttons[i];
        QAction *a = nullptr;
        if (!b.tip) {
            a = ToolBar->addSeparator();
        } else {
            const QString tip = QString::fromUtf8(b.tip);
            a = new QAction(MainIcons::themed(b.theme, b.theme, QString::fromUtf8(b.glyph), QColor(40, 80, 140)), tip, this);
            a->setToolTip(tip);
            const int index = i + 1;
            connect(a, &QAction::triggered, this, [this, index] { ToolBar_ButtonClick(index); });
            // These two have a click of their own and a menu beside it. Menu entries are counted
            // from 1 when they reach ToolBar_ButtonMenuClick.
            if (index == 6 || index == 10) {
                auto *menu = new QMenu(this);
                const QStringList entries = index == 6 ? QStringList{QStringLiteral("&Простой текст"),
                                                                     QStringLiteral("&Цитированный текст"),
                                                                     QStringLiteral("&Закодированный UUE")}
                                                       : QStringList{QStringLiteral("Как &Текст"),
                                                                     QStringLiteral("В формате &RTF"),
                                                                     QStringLiteral("Как &HTML")};
                for (int e = 0; e < entries.size(); ++e)
                    menu->addAction(entries.at(e), this, [this, index, e] { ToolBar_ButtonMenuClick(index, e + 1); });
                a->setMenu(menu);
            }
            ToolBar->addAction(a);
            // The toolbar makes the tool button when the action is added, so name and popup mode
            // can only be set after addAction.
            if (auto *tb = qobject_cast<QToolButton *>(ToolBar->widgetForAction(a))) {
                tb->setAccessibleName(tip);
                if (a->menu())
                    tb->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
        a->setObjectName(QStringLiteral("ToolBarButton%1").arg(i + 1));
    }
}

QAction *frmMailEditor::toolButton(int index) const
{
    // Looks the action up by its object name; an index outside 1 to 10 gives null. Separators have
    // names too and are found as well.
    return findChild<QAction *>(QStringLiteral("ToolBarButton%1").arg(index));
}

void frmMailEditor::buildHeader()
{
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto *g = new QGridLayout(Picture1);
    g->setContentsMargins(4, 4, 4, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    auto label = [&](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), Picture1);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(bold);
        return l;
    };
    lblFrom = label("lblFrom", "От:");
    lblTo = label("lblTo", "Кому:");
    lblSubj = label("lblSubj", "Тема:");

    txtFrom = new QComboBox(Picture1);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtFrom->setEditable(true);
    txtFrom->setAccessibleName(QStringLiteral("От"));
    cboAddress = new QComboBox(Picture1);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    cboAddress->setToolTip(QStringLiteral("Адрес отправителя"));
    cboAddress->setAccessibleName(QStringLiteral("Адрес отправителя"));
    cboAddress->setMinimumWidth(1695 / kTwipsPerPixel + 20);
    txtTo = new QLineEdit(Picture1);
    txtTo->setObjectName(QStringLiteral("txtTo"));
    txtTo->setAccessibleName(QStringLiteral("Кому"));
    cboToAddress = new QComboBox(Picture1);
    cboToAddress->setObjectName(QStringLiteral("cboToAddress"));
    cboToAddress->setEditable(true);
    cboToAddress->setToolTip(QStringLiteral("Адрес получателя"));
    cboToAddress->setAccessibleName(QStringLiteral("Адрес получателя"));
    cboToAddress->setMinimumWidth(1695 / kTwipsPerPixel + 20);
    txtSubj = new QLineEdit(Picture1);
    txtSubj->setObjectName(QStringLiteral("txtSubj"));
    txtSubj->setToolTip(QStringLiteral("Тема письма"));
    txtSubj->setAccessibleName(QStringLiteral("Тема письма"));

    g->addWidget(lblFrom, 0, 0);
    g->addWidget(txtFrom, 0, 1);
    g->addWidget(cboAddress, 0, 2);
    g->addWidget(lblTo, 1, 0);
    g->addWidget(txtTo, 1, 1);
    g->addWidget(cboToAddress, 1, 2);
    g->addWidget(lblSubj, 2, 0);
    g->addWidget(txtSubj, 2, 1, 1, 2);
    g->setColumnStretch(1, 1);

    fraFlags = new QGroupBox(Picture1);
    fraFlags->setObjectName(QStringLiteral("fraFlags"));
    auto *flags = new QGridLayout(fraFlags);
    flags->setContentsMargins(6, 4, 6, 2);
    flags->setHorizontalSpacing(6);
    flags->setVerticalSpacing(0);
    lblFlags = new QLabel(QStringLiteral("Флаги"), fraFlags);
    lblFlags->setObjectName(QStringLiteral("lblFlags"));
    flags->addWidget(lblFlags, 0, 0, 2, 1, Qt::AlignVCenter);
    // Sixteen slots make room for index 15, so that a flag's number can be used as the index
    // directly. Slots without a flag in the table stay null and unlit.
    cmdFlag.fill(nullptr, 16);
    lblFlg.fill(nullptr, 16);
    m_lit.fill(false, 16);
    QFont small(QStringLiteral("MS Sans Serif"));
    small.setPointSizeF(7.5);
    int col = 1;
    for (const FlagSpec &f : kFlags) {
        auto *b = new VellButton(fraFlags);
        b->setObjectName(QStringLiteral("cmdFlag%1").arg(f.index));
        b->setFixedSize(20, 18);
        // The picture for the pressed button is the opposite of the normal one, so a button held
        // down already shows the state the click will bring. showLight keeps the two opposed.
        b->setPicture(lightPicture(false));
        b->setPictureDown(lightPicture(true));
        b->setIndicatorOn(false);
        // Reached by Tab; a click leaves the focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        const QString tip = QString::fromUtf8(f.tip);
        b->setToolTipText(tip);
        b->setAccessibleName(QString::fromLatin1(f.label) + QStringLiteral(": ") + tip);
        const int index = f.index;
        connect(b, &VellButton::Click, this, [this, index] { cmdFlag_Click(index); });
        auto *l = new QLabel(QString::fromLatin1(f.label), fraFlags);
        l->setObjectName(QStringLiteral("lblFlg%1").arg(f.index));
        l->setFont(small);
        l->setToolTip(f.index == 15 ? QStringLiteral("Тип сообщения: Включен - Echomail; Выключен - Netmail") : tip);
        flags->addWidget(b, 0, col, Qt::AlignHCenter);
        flags->addWidget(l, 1, col, Qt::AlignHCenter);
        cmdFlag[f.index] = b;
        lblFlg[f.index] = l;
        ++col;
    }
    cmdOrigin = new VellButton(Picture1);
    cmdOrigin->setObjectName(QStringLiteral("cmdOrigin"));
    cmdOrigin->setCaption(QStringLiteral("Origin"));
    cmdOrigin->setToolTipText(QStringLiteral("Выбрать Ориджин"));
    cmdOrigin->setAccessibleName(QStringLiteral("Выбрать Ориджин"));
    // 36 pixels wide (540 twips), or the width of the caption plus 16 when that is more, so that a
    // large font does not cut the word. The height is 31 pixels.
    cmdOrigin->setFixedSize(std::max(540 / kTwipsPerPixel, cmdOrigin->fontMetrics().horizontalAdvance(QStringLiteral("Origin")) + 16),
                            465 / kTwipsPerPixel);
    connect(cmdOrigin, &VellButton::Click, this, [this] { cmdOrigin_Click(); });

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(fraFlags);
    row->addStretch(1);
    row->addWidget(cmdOrigin, 0, Qt::AlignVCenter);
    g->addLayout(row, 3, 0, 1, 3);

    // The filter leads key releases in these fields to header_KeyUp.
    for (QWidget *w : {static_cast<QWidget *>(txtFrom), static_cast<QWidget *>(cboAddress),
                       static_cast<QWidget *>(txtTo), static_cast<QWidget *>(cboToAddress),
                       static_cast<QWidget *>(txtSubj)})
        w->installEventFilter(this);
    // Keys typed into an editable combo box reach its line edit.
    for (QComboBox *box : {txtFrom, cboAddress, cboToAddress})
        box->lineEdit()->installEventFilter(this);
    connect(txtFrom, &QComboBox::editTextChanged, this, [this] { markChanged(); });
    connect(cboAddress, &QComboBox::editTextChanged, this, [this] { markChanged(); });
    connect(cboToAddress, &QComboBox::editTextChanged, this, [this] { markChanged(); });
    connect(txtSubj, &QLineEdit::textChanged, this, [this] { markChanged(); });
    connect(txtTo, &QLineEdit::textChanged, this, [this](const QString &name) {
        markChanged();
        // A robot's name that the opening itself puts in must not replace the text the template is
        // about to build.
        if (m_loading)
            return;
        // Robots read commands, not letters: the body goes once, when the name becomes a robot's.
        const bool robot = name.contains(QLatin1String("allfix"), Qt::CaseInsensitive) ||
                           name.contains(QLatin1String("filefix"), Qt::CaseInsensitive) ||
                           name.contains(QLatin1String("areafix"), Qt::CaseInsensitive);
        // Once the name is no longer a robot's, the next robot name may ask again.
        if (!robot) {
            m_robotBodySet = false;
            return;
        }
        if (m_robotBodySet)
            return;
        // Set before the question, because a "No" is an answer too: without it each further letter
        // typed into the name would bring the box up again.
        m_robotBodySet = true;
        if (!rtfMessage->toPlainText().trimmed().isEmpty() &&
            ui::MsgBox(QStringLiteral("Письмо роботу: заменить текст письма командами?"), ui::vbYesNo | ui::vbQuestion,
                       ui::appTitle(), this) != ui::vbYes)
            return;
        const QString tirline = Settings::Get(Settings::TirLine, ui::appTitle());
        // Two empty lines for the commands, then the tear line with the user's text, or with the
        // program's title when the setting has none.
        setBody(kCrLf + kCrLf + QStringLiteral("--- ") + tirline + kCrLf);
        markChanged();
    });
    // activated is sent only for a choice by the user, not for setEditText or addItems, so filling
    // the box during an opening does not touch the text.
    connect(cboAddress, &QComboBox::activated, this, [this] { cboAddress_Click(); });
}

// ---- state ----

void frmMailEditor::resetState()
{
    // Clears what belongs to a single message, since the window object is used again for the next
    // one. Mode, base, chosen areas and the contact request are not touched here: Open and
    // ShowFromPerslist set them after this call.
    m_txtChangeFlag = false;
    m_saving = false;
    m_robotBodySet = false;
    m_written.clear();
    m_OriginAddress.clear();
    m_lastOrigin.clear();
    m_AskDeleteOriginal = false;
    m_ReplacementPairs.clear();
    m_HotKeyTable.clear();
    m_litAtOpening.clear();
    m_lit.fill(false, 16);
    m_sourceFromAddr.clear();
    m_sourceMsgId.clear();
    m_sourceReplyId.clear();
    m_sourceReplayTo = 0;
    m_msgKey.clear();
}

// Connected to the change signals of the text and header boxes. These also fire for texts set by
// the program, which m_loading filters out.
void frmMailEditor::markChanged()
{
    if (!m_loading)
        m_txtChangeFlag = true;
}

QTextDocument *frmMailEditor::document() const { return rtfMessage->document(); }

// The text with CR LF line ends, as the EditorRules functions and the saving take it. Offsets into
// it differ from document positions by one for each line break before them.
QString frmMailEditor::MessageText() const { return TextOffsets::ToCrLf(rtfMessage->toPlainText()); }

// With the lines "ab" and "cd" and the caret before "c", the document position is 3 and the result
// is 4.
qsizetype frmMailEditor::CaretOffset() const
{
    return TextOffsets::DocToCrLf(rtfMessage->toPlainText(), rtfMessage->textCursor().position());
}

void frmMailEditor::setCaretOffset(qsizetype offset)
{
    // An offset past the end lands at the end of the text. A selection is dropped, since the
    // position is set without keeping the anchor.
    QTextCursor c = rtfMessage->textCursor();
    c.setPosition(int(TextOffsets::CrLfToDoc(rtfMessage->toPlainText(), offset)));
    rtfMessage->setTextCursor(c);
}

// Replaces the whole text without marking the message as changed. The undo history and the caret
// are lost with it, so callers that want the caret kept read CaretOffset first and set it again.
// The old value of m_loading is put back instead of false, because Form_Load calls this while it
// is loading.
void frmMailEditor::setBody(const QString &crlfText)
{
    const bool loading = m_loading;
    m_loading = true;
    rtfMessage->setPlainText(TextOffsets::FromCrLf(crlfText));
    m_loading = loading;
}

// Runs the highlighter over the text when one is installed, again without marking a change. The
// base may be null and is passed on as given; smileys asks for pictures in place of the smiley
// texts.
void frmMailEditor::colourText(MessageBase *base, bool smileys)
{
    if (!EditorSeams::HingliteText)
        return;
    const bool loading = m_loading;
    m_loading = true;
    const int pos = rtfMessage->textCursor().position();
    EditorSeams::HingliteText(rtfMessage, base, smileys);
    QTextCursor c = rtfMessage->textCursor();
    // A picture takes fewer characters than its text, so the old position may lie past the end.
    // characterCount includes the final block end, hence the minus one.
    c.setPosition(std::min(pos, rtfMessage->document()->characterCount() - 1));
    rtfMessage->setTextCursor(c);
    m_loading = loading;
}

// In rising order of index, so that two such lists can be compared directly to see whether a light
// has changed.
QList<int> frmMailEditor::LitFlags() const
{
    QList<int> lit;
    for (int i = 0; i < m_lit.size(); ++i)
        if (m_lit.at(i))
            lit << i;
    return lit;
}

// ---- opening ----

bool frmMailEditor::Open(MessageBase *source, qint32 msgNum, qint32 mode)
{
    // Keys typed from the command on are this window's, once it is shown, active and filled.
    const TypeAhead::Command command;
    TypeAhead::opened(this);
    if (isVisible() || m_opening) {
        // An open editor keeps what it was opened for; so does one being
        // opened, whose base and text a second opening at a yield would pull away.
        raise();
        activateWindow();
        return false;
    }
    m_opening = true;
    // Resets the mark on each way out, exceptions included. Left set, it would turn away all later
    // openings.
    const auto opened = qScopeGuard([this] { m_opening = false; });
    resetState();
    // While false, Form_Load shows the window itself; ShowFromPerslist sets it and leaves the
    // showing to the modal loop.
    m_ShownModally = false;
    m_ContactMailPending = false;
    m_ContactRequest.clear();
    m_SelectedEchos.clear();
    m_mode = mode;
    m_msgNum = msgNum;
    // The editor gets a base object of its own, of the source's type, and is then pointed at the
    // same file. The source is only asked for its names and the message key.
    m_base = newBaseFor(typeOf(source));
    if (!m_base)
        throw VbError(VbErr::ObjectNotSet);
    // The message of the row the user chose, whatever its position in a table read later.
    m_msgKey = mode != NewMessage && mode != FromAddressBook ? source->MessageKeyByNum(msgNum) : QString();
    m_base->setDBName(source->DBName());
    m_base->setEchoName(source->EchoName());
    if (!m_base->DBName().isEmpty()) {
        // The area the user opened: its opening told what is wrong with it.
        const BaseBusy::Reopening again;
        m_base->OpenDB();
    }
    // The table just opened may differ from the caller's: if an earlier message was deleted
    // meanwhile, position 5 there is position 4 here. The key finds the message again, and 0 means
    // that it is gone.
    if (!m_msgKey.isEmpty()) {
        m_msgNum = m_base->PositionOfKey(m_msgKey);
        if (m_msgNum == 0) {
            ui::MsgBox(m_base->MessageGoneText(m_msgKey),
                       ui::vbExclamation, ui::appTitle(), this);
            // Without a base WriteMessage does nothing, so a refused opening leaves nothing behind
            // that could be saved.
            m_base.reset();
            return false;
        }
    }
    Form_Load();
    return true;
}

// Fills the window for m_mode and m_base, which must be set before. The message is read first,
// then the header boxes are filled, the body and the template text built from them, and the lights
// set; only then is the window shown, unless a modal loop will do so. A VbError is reported and
// ends the filling early, but the state marks at the end are reset all the same.
void frmMailEditor::Form_Load()
{
    m_loading = true;
    // The lights sweep and settle unannounced. A window shown before is
    // known to a reader with its last message's lights (readers keep the
    // states they were told): those that differ are told once, at the end.
    const bool knownToReaders = ui::ShownToReaders(this);
    // Empty slots are entered as false, so that a place in this list is still a button index.
    QList<bool> litBefore;
    for (VellButton *b : std::as_const(cmdFlag))
        litBefore << (b && b->shownChecked());
    m_quietLights = true;
    setViewOnly(rtfMessage, m_mode == View);
    try {
        modCommonDialog::DialogOwner = this;
        if (EditorSeams::LoadSmiles)
            EditorSeams::LoadSmiles();
        restoreGeometryFromSettings();
        ReadFonts();

        MessageBase &base = *m_base;
        const QString type = base.BaseType();
        // These two modes start without a source message, so nothing may be read by m_msgNum for
        // them.
        const bool withMessage = m_mode != NewMessage && m_mode != FromAddressBook;
        if (type == QLatin1String("MSG")) {
            if (withMessage) {
                cboToAddress->setVisible(true);
                base.GetMessageByNum(m_msgNum);
                base.GetHeadesByNumAll(m_msgNum);
            } else {
                cboToAddress->setVisible(true);
            }
        } else {
            // A posting that goes to NETMAIL too needs the addressee's address;
            // a reply in another area may go there.
            cboToAddress->setVisible((m_mode == FromAddressBook &&
                                      std::any_of(m_SelectedEchos.cbegin(), m_SelectedEchos.cend(),
                                                  EditorSave::IsNetmailTarget)) ||
                                     m_mode == ReplyInOtherArea);
            if (withMessage) {
                base.GetMessageByNum(m_msgNum);
                base.GetHeadesByNum(m_msgNum);
                // A change keeps, and a view shows, the addressee's address the message stores.
                if (m_mode == Change || m_mode == View)
                    base.GetHeadesByNumAll(m_msgNum);
            }
        }
        // Remembered beyond the opening: exportMessage refuses to save a viewed message whose text
        // is missing.
        m_sourceTextUnread = withMessage && base.TextUnreadable();
        // What opens without the message's text is said before the window shows.
        if (m_sourceTextUnread && m_mode != View)
            ui::MsgBox(QStringLiteral("Текст письма не удалось прочитать: ")
                           + (m_mode == Forward  ? QStringLiteral("пересылка откроется без него.")
                              : m_mode == Change ? QStringLiteral("письмо откроется для изменения без текста.")
                                                 : QStringLiteral("ответ откроется без цитаты.")),
                       ui::vbOKOnly | ui::vbExclamation, ui::appTitle(), this);
        // Kept in members because the save needs them later, when the same base object is filled
        // with the fields of the new message.
        if (withMessage) {
            m_sourceFromAddr = base.FromAddr();
            m_sourceReplayTo = base.ReplayTo();
            // A changed message keeps the reply link it had, while an answer will point to the id
            // of the message it was opened on. A forward and a view need neither.
            if (m_mode == Change)
                m_sourceReplyId = base.ReplyIdByNum(m_msgNum);
            else if (m_mode != Forward && m_mode != View)
                m_sourceMsgId = base.MsgIdByNum(m_msgNum);
        }

        // A view changes nothing: no sending, cutting, pasting or inserting a file.
        for (int i : {1, 3, 5, 6, 7})
            if (QAction *a = toolButton(i))
                a->setEnabled(m_mode != View);
        // The window may hold the entries of its last message, and addItems would append to them.
        txtFrom->clear();
        cboAddress->clear();
        cboToAddress->clear();
        QString userName, ownAddress;
        if (m_mode != View) {
            const QString main = Settings::Get(Settings::MainAddress);
            cboAddress->addItem(main);
            cboAddress->addItems(Settings::ReadList(Settings::AkA));
            // Sub-item 3 of the selected area is its own address; where it has one, that goes
            // before the main address as the sender's.
            const QString aka = m_host && m_host->HasSelectedArea() ? m_host->AreaSubItem(3) : QString();
            ownAddress = aka.isEmpty() ? main : aka;
            txtFrom->addItems(Settings::ReadList(Settings::UserName));
            userName = Settings::Get(Settings::UserName0Editor);
        }
        const QString areaName = m_host && m_host->HasSelectedArea() ? m_host->AreaName() : QString();
        // The request must have three entries, the third of which names the kind of mail. A
        // shorter one ends the opening with an error before an entry is read.
        if (m_mode == FromAddressBook && m_ContactRequest.size() < 3)
            throw VbError(VbErr::SubscriptOutOfRange);

        TemplateContext ctx;
        ctx.EditorMode = m_mode;
        ctx.EditorBase = m_base.get();
        ctx.EditorMsgNum = m_msgNum;
        ctx.echoName = areaName;
        ctx.echoKey = m_host && m_host->HasSelectedArea() ? m_host->AreaKey() : QString();
        // The description is optional: without a reader, or when the call fails, the template gets
        // an empty text and the opening goes on.
        ctx.echoDescription = [](qint32 n) {
            try {
                return echoReaderText("GetEchoDescriptionByNum", {n});
            } catch (const VbError &) {
                return QString();
            }
        };
        ctx.programDir = programDir().isEmpty() ? QCoreApplication::applicationDirPath() : programDir();

        // A base handed over with its area's name (a search hit) is captioned with
        // that area, whatever area the main window has open.
        const QString captionArea = base.EchoName().isEmpty() ? areaName : base.EchoName();
        const EditorRules::Opening o =
            EditorRules::OpeningFor(m_mode, base, captionArea, userName, ownAddress, m_ContactRequest);
        txtFrom->setEditText(o.txtFrom);
        cboAddress->setEditText(o.cboAddress);
        cboToAddress->setEditText(o.cboToAddress);
        txtTo->setText(o.txtTo);
        txtSubj->setText(o.txtSubj);
        setWindowTitle(o.caption);

        // OpeningBody and the template read the boxes' texts from ctx, not from the window, so
        // they have to be entered before the body is built. The sender's address follows further
        // down, because the steps in between may still change it.
        ctx.txtFrom = o.txtFrom;
        ctx.txtTo = o.txtTo;
        ctx.txtSubj = o.txtSubj;
        const QString body = EditorRules::OpeningBody(ctx);

        // Our own address comes before the footer, so that the origin line carries it.
        if (m_mode == ReplyInOtherArea && modCommon::EchoReader) {
            // Two lists in step: area n has its name and its address at index n - 1, so a name
            // found in the quoted text leads to the address for it.
            QStringList names, akas;
            const qint32 count = echoReaderText("EchosCount", {}).toInt();
            for (qint32 n = 1; n <= count; ++n) {
                names << echoReaderText("GetEchoNameByNum", {n});
                akas << echoReaderText("GetEchoAkAByNum", {n});
            }
            if (const auto aka = EditorRules::AkaOfAreaInQuote(body, names, akas))
                cboAddress->setEditText(*aka);
        }
        // Covers the modes 1 to 3. The choice of our own address depends on the addressee's, so
        // both address boxes must be filled by now; the addresses on offer are the entries of the
        // sender's box.
        if (type == QLatin1String("MSG") && m_mode >= Reply && m_mode <= ReplyNoQuote) {
            QStringList own;
            for (int i = 0; i < cboAddress->count(); ++i)
                own << cboAddress->itemText(i);
            cboAddress->setEditText(
                EditorRules::SetCurrentOurNetMailAKA(cboToAddress->currentText(), own, cboAddress->currentText()));
        }
        ctx.cboAddress = cboAddress->currentText();

        MailTemplate tpl(ctx);
        // Stays false when the message text is left out for being too short, so that the caret is
        // placed as in a text from the template alone.
        bool bodyTaken = false;
        if (m_mode == NewMessage) {
            // A new message is not passed to colourText below, so the text and background colours
            // are set on the box itself.
            QPalette pal = rtfMessage->palette();
            pal.setColor(QPalette::Text, VbColor::toQColor(Settings::Get(Settings::MainTextColorEditor).toInt()));
            pal.setColor(QPalette::Base, VbColor::toQColor(Settings::Get(Settings::BackMessageColorEditor).toInt()));
            rtfMessage->setPalette(pal);
            tpl.InsertHeader(QString());
            tpl.InsertFooter();
        } else if (m_mode == View) {
            // A view shows the message alone, however short.
            bodyTaken = true;
        } else if (body.size() < EditorRules::kShortestBody) {
            tpl.InsertHeader(QString());
            tpl.InsertFooter();
        } else {
            bodyTaken = true;
            tpl.InsertHeader(body);
            tpl.InsertFooter();
        }
        // A view shows the body without header and footer from the template. It therefore has no
        // origin address to remember either.
        const QString finalText = m_mode == View && bodyTaken ? body : tpl.Text();
        setBody(finalText);
        if (!(m_mode == View && bodyTaken))
            m_OriginAddress = tpl.OriginAddress();
        // Smileys turn into pictures only in a view. A text to be edited keeps them as characters,
        // because a save takes it from toPlainText, where a picture has no text.
        if (m_mode != NewMessage)
            colourText(m_base.get(), m_mode == View);
        setCaretOffset(EditorRules::CaretAfterOpening(m_mode, bodyTaken, tpl.HeaderLength(), tpl.BodyEnd(), finalText));
        // The user types (or reads) where the caret stands.
        rtfMessage->setFocus();
        // The lights stand for the message before the window is shown: a reader
        // meets them as they are and hears none change after. A window shown
        // before is known to a reader with its last message's lights (readers
        // keep the states they were told): those that differ are told now,
        // while it is hidden, not once the user is in it.
        DoBulbs();
        if (knownToReaders && !isVisible())
            for (int i = 0; i < cmdFlag.size(); ++i)
                if (VellButton *b = cmdFlag.at(i); b && b->shownChecked() != litBefore.value(i))
                    b->announceCheckedState();

        if (!m_ShownModally) {
            show();
            raise();
            activateWindow();
        }
        DoEvents();

        // Read again for each message, so changed settings take effect with the next opening.
        m_ReplacementPairs = EditorSave::ReadReplacementPairs();
        m_HotKeyTable = EditorSave::ReadHotKeyTable();

        // Without the lookup function the panels show their sentence with no city.
        const auto city = [](const QString &a) {
            return EditorSeams::GetCityByAddress ? EditorSeams::GetCityByAddress(a) : QString();
        };
        StatusPanel1->setText(QStringLiteral("Письмо из города ") + city(cboAddress->currentText()));
        // Echomail replies leave the address box empty: the addressee is the replied-to message's sender (or addressee).
        QString toAddress = cboToAddress->currentText();
        if (toAddress.trimmed().isEmpty() && (m_mode == Reply || m_mode == ReplyNoQuote || m_mode == ReplyInOtherArea))
            toAddress = m_sourceFromAddr;
        else if (toAddress.trimmed().isEmpty() && m_mode == ReplyToAddressee)
            toAddress = base.rToAddr();
        StatusPanel2->setText(QStringLiteral("В город ") + city(toAddress.trimmed()));
        // The sweep lets events run between its steps, and keys handled then must not change the
        // text. setViewOnly afterwards gives the box the state its mode needs.
        rtfMessage->setReadOnly(true);
        DoEvents();
        SweepLights();
        setViewOnly(rtfMessage, m_mode == View);
        // The text shows its first column, wherever the caret stands in its line.
        rtfMessage->horizontalScrollBar()->setValue(0);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::Form_Load"));
    }
    // These lines run after an error as well. With m_loading left set, later edits would go
    // unmarked and closing would not ask about them.
    m_quietLights = false;
    m_txtChangeFlag = false;
    m_loading = false;
}

// Each box takes the font stored under its own setting. A VbError stops the loop, and the boxes
// after that one keep the font they had.
void frmMailEditor::ReadFonts()
{
    struct Row {
        const SettingKey *key;
        QWidget *control;
    };
    const Row rows[] = {{&Settings::EditorWindowFont, rtfMessage},
                        {&Settings::FromFont, txtFrom},
                        {&Settings::ToFont, txtTo},
                        {&Settings::SubjFont, txtSubj}};
    try {
        for (const Row &r : rows)
            r.control->setFont(MainRules::ToQFont(MainRules::ParseFontText(Settings::Get(*r.key))));
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ReadFonts"));
    }
}

// State 1 enables the button and lights it. Other values only put the light out and leave the
// button enabled or disabled as it was.
void frmMailEditor::SetFlagLight(int index, int state)
{
    VellButton *b = cmdFlag.value(index);
    if (!b)
        return;
    if (state == 1)
        b->setEnabled(true);
    showLight(index, state == 1);
}

// Sets the lights from the message flags in the base. The buttons still show the last message, so
// they are put out and enabled first. The lights at the end become m_litAtOpening, against which
// cmdFlag_Click and flagsFor compare.
void frmMailEditor::DoBulbs()
{
    try {
        for (int i = 0; i <= 11; ++i)
            if (cmdFlag.value(i)) {
                cmdFlag[i]->setEnabled(true);
                showLight(i, false);
            }
        MessageBase &base = *m_base;
        const QString type = base.BaseType();
        // A new message has no stored flags, so the defaults for the type go into the base before
        // the lights are read from it.
        if (m_mode == NewMessage)
            base.setMessageFlags(EditorRules::NewMessageFlags(type));
        if (m_mode == View)
            for (int i = 0; i <= 11; ++i)
                cmdFlag[i]->setEnabled(false);
        const QList<int> lit = EditorRules::LitButtons(type, base.MessageFlags());
        for (int i : lit)
            SetFlagLight(i, 1);
        // The loop at the top covers 0 to 11 only, so a Typ light left from the last message has
        // to be put out separately.
        if (!lit.contains(EditorRules::Flag::Typ))
            SetFlagLight(EditorRules::Flag::Typ, 0);
        m_AskDeleteOriginal = EditorRules::AskDeleteOriginal(type, base.MessageFlags());
        // flagsFor needs the type for which these lights were set.
        m_lightsType = type;
        m_litAtOpening = LitFlags();
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::DoBulbs"));
    }
}

void frmMailEditor::SweepLights()
{
    if (!sweepLights())
        return;
    // The lights run up from the middle and settle on the message's flags:
    // their pictures only, the states a reader knows stay as they are.
    const auto picture = [this](int index, bool lit) {
        if (VellButton *b = cmdFlag.value(index)) {
            b->setPicture(lightPicture(lit));
            b->setPictureDown(lightPicture(!lit));
        }
    };
    // Each step holds its picture for 30 ms and then yields, since without events the buttons
    // would not be repainted during the sweep.
    const auto step = [&](int index) {
        picture(index, true);
        QThread::msleep(30);
        DoEvents();
    };
    QThread::msleep(50);
    step(5);
    // After the first 5 the pairs are 6 and 5, then 5 and 6, 4 and 7, and so on to 0 and 11. That
    // makes 15 steps of 30 ms, about half a second together with the 50 ms before.
    for (int i = 0; i <= 6; ++i) {
        step(6 - i);
        if (5 + i <= 11)
            step(5 + i);
    }
    // m_lit was not touched by the sweep, so it still holds the lights that the message's flags
    // gave.
    for (int i = 0; i < cmdFlag.size(); ++i)
        picture(i, m_lit.value(i));
}

void frmMailEditor::restoreGeometryFromSettings()
{
    // A value that was never stored comes back as an empty text, which is no number, so missing
    // and unreadable entries both give nullopt and the caller's default applies.
    const auto stored = [](const char *key) -> std::optional<qint64> {
        bool ok = false;
        const qint64 v = modCommon::GetSettingValue(QString::fromUtf8(Settings::Sections::ScreenEditor),
                                                    QString::fromLatin1(key), QString())
                             .toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    };
    const auto pixels = [&](const char *key) -> std::optional<int> {
        const std::optional<qint64> twips = stored(key);
        // The limits are applied before the value is narrowed to int, so that an oversized entry
        // cannot overflow.
        return twips ? std::optional<int>(int(std::clamp<qint64>(*twips / kTwipsPerPixel, -100000, 100000)))
                     : std::nullopt;
    };
    const std::optional<int> x = pixels("X"), y = pixels("Y");
    // A stored size below 510 x 300 is raised to that; a missing one keeps the present size.
    resize(std::max(pixels("Width").value_or(width()), 510), std::max(pixels("Height").value_or(height()), 300));
    // The place is the frame's (title bar included), as closing stores it.
    if (x || y) {
        // With only one coordinate stored, the other keeps its last known value.
        m_framePlace = QPoint(x.value_or(m_framePlace.x()), y.value_or(m_framePlace.y()));
    } else {
        // No place yet: over the window the editor is opened from, on the screen.
        const QWidget *from = QApplication::activeWindow();
        // The editor cannot be centred over itself; without another window the primary screen
        // decides.
        if (from == this)
            from = nullptr;
        const QScreen *scr = from && from->screen() ? from->screen() : QGuiApplication::primaryScreen();
        if (scr)
            m_framePlace = EditorRules::FirstPlace(size(), from ? from->frameGeometry() : QRect(), scr->availableGeometry());
    }
    // Until the window manager has framed and activated the window, the place
    // is the one asked for here.
    m_activeSinceShown = false;
    move(m_framePlace);
    // The same codes as storeGeometry writes: 1 minimized, 2 maximized, anything else normal. Size
    // and place are set before, so a maximized window has a normal size to return to.
    const qint64 state = stored("WindowState").value_or(0);
    setWindowState(state == 1 ? Qt::WindowMinimized : state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void frmMailEditor::storeGeometry()
{
    const QString section = QString::fromUtf8(Settings::Sections::ScreenEditor);
    const auto save = [&](const char *key, qint64 v) {
        modCommon::SaveSettingValue(section, QString::fromLatin1(key), QString::number(v));
    };
    // A minimized or maximized window has no place and size worth keeping. Only its state is saved
    // then, and the normal values of the last time stay.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        // The frame's place and the inner size: what the opening restores.
        notePlace();
        save("X", qint64(m_framePlace.x()) * kTwipsPerPixel);
        save("Y", qint64(m_framePlace.y()) * kTwipsPerPixel);
        save("Width", qint64(width()) * kTwipsPerPixel);
        save("Height", qint64(height()) * kTwipsPerPixel);
    }
    save("WindowState", windowState() & Qt::WindowMinimized ? 1 : windowState() & Qt::WindowMaximized ? 2 : 0);
}

// Keeps m_framePlace at the corner of the window's frame while the window is shown in its normal
// state. In other states the geometry is not the one to restore, so the last place is kept.
void frmMailEditor::notePlace()
{
    const QWindow *win = windowHandle();
    if (!win || !isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = win->frameMargins();
    // FramePlace may give no place; then the one asked for at the opening stays valid.
    if (const std::optional<QPoint> place = EditorRules::FramePlace(geometry().topLeft(), frame, m_activeSinceShown, m_framed))
        m_framePlace = *place;
    // Margins that are not all zero and not negative show that the window has its frame. The mark
    // is passed to the next FramePlace call and is not taken back here.
    if (!frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0)
        m_framed = true;
}

void frmMailEditor::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    notePlace();
}

void frmMailEditor::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The event also comes when the window loses activation, hence the question whether it is
    // active now.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) {
        m_activeSinceShown = true;
        notePlace();
    }
}

// ---- closing ----

bool frmMailEditor::Form_QueryUnload()
{
    // Returns whether the window may close. Place and size are stored first, even if the user then
    // decides to stay.
    try {
        storeGeometry();
        if (m_txtChangeFlag) {
            // Lowered while the question is up and raised again when the user stays, so that the
            // next attempt to close asks once more.
            m_txtChangeFlag = false;
            // A close that arrives while the question is up is ignored; "Да"
            // hands the focus past this window to the one that comes back.
            const ui::CloseQuestion asking(this, ui::vbYes);
            if (ui::MsgBox(QStringLiteral("Письмо измененено.\r\nВыйти без отправки?"),
                           ui::vbYesNo | ui::vbExclamation | ui::vbSystemModal,
                           ui::appTitle() + QStringLiteral(" - MailEditor"), this) != ui::vbYes) {
                m_txtChangeFlag = true;
                return false;
            }
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::Form_QueryUnload"));
    }
    // Also reached after a reported error, so a failure to store the settings does not keep the
    // window from closing.
    return true;
}

void frmMailEditor::closeEvent(QCloseEvent *e)
{
    if (ui::CloseQuestion::asking(this)) {
        e->ignore();
        return;
    }
    // Nothing of a window going is told; one that stays tells its focus again.
    const ui::WindowClosing closing(this);
    // A window that is already hidden closes without a question and without storing its place
    // again.
    if (!isVisible() || Form_QueryUnload()) {
        e->accept();
        // The window under it takes the focus (and the keys typed on) before this one goes.
        if (isVisible())
            TypeAhead::handOn(this);
        // The file dialogs share this owner and must not keep a closed window in it; an owner set
        // by another window is left alone.
        if (modCommonDialog::DialogOwner == this)
            modCommonDialog::DialogOwner = nullptr;
        return;
    }
    e->ignore();
}

void frmMailEditor::UnloadMe() { close(); }

// ---- header controls ----

void frmMailEditor::cboAddress_Click()
{
    // Puts the chosen address into the text's origin line in place of the old one. m_OriginAddress
    // holds the address that went in last, which is the one to look for at the next choice.
    try {
        const QString address = EditorRules::FirstAddress(cboAddress->currentText());
        if (address.isEmpty())
            throw VbError(VbErr::InvalidArgument, QStringLiteral("В поле адреса нет FidoNet-адреса"));
        // The mark is put back as found, so rewriting the text here does not itself decide whether
        // closing asks.
        const bool changed = m_txtChangeFlag;
        const QString text = EditorRules::ReplaceOriginAddress(MessageText(), m_OriginAddress, address);
        // Setting the text clears the undo history, so it is done only when something differs.
        if (text != MessageText()) {
            const qsizetype caret = CaretOffset();
            setBody(text);
            setCaretOffset(caret);
        }
        m_OriginAddress = address;
        colourText(m_base.get(), false);
        m_txtChangeFlag = changed;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::cboAddress_Click"));
    }
}

void frmMailEditor::setOrigin(const QString &text)
{
    // Receives the text the origin picker hands over through the Origin property.
    try {
        m_lastOrigin = text;
        const bool changed = m_txtChangeFlag;
        const QString before = MessageText();
        const QString after = Origins::ReplaceOrigin(before, text);
        // Choosing the origin that is already there changes nothing either, so an unchanged text
        // is an error only when it holds no origin line.
        if (after == before && !before.contains(QLatin1String(" * Origin:")))
            throw VbError(VbErr::InvalidArgument, QStringLiteral("В тексте нет строки Origin"));
        if (after != before) {
            const qsizetype caret = CaretOffset();
            setBody(after);
            // The new origin may be shorter than the old one, so the caret is kept within the new
            // text.
            setCaretOffset(std::min(caret, after.size()));
        }
        colourText(m_base.get(), false);
        m_txtChangeFlag = changed;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::Origin"));
    }
}

// Typ only displays echomail or netmail, and a click on it changes nothing.
void frmMailEditor::cmdFlag_Click(int index)
{
    if (index == EditorRules::Flag::Typ || !cmdFlag.value(index))
        return;
    showLight(index, !m_lit[index]);
    // This marks but does not unmark: a light switched on and off again ends as at the opening,
    // yet the message counts as changed since the first click.
    if (m_litAtOpening != LitFlags())
        markChanged();
    // Pressed by keys, the button keeps the focus for the next flag; clicked,
    // typing goes on in the text.
    if (!cmdFlag[index]->hasFocus())
        rtfMessage->setFocus(Qt::OtherFocusReason);
}

// Apart from resets this is where m_lit changes, so that pictures, indicator and m_lit stay in
// step; new code should go through it. During an opening m_quietLights keeps the change from being
// announced to a screen reader.
void frmMailEditor::showLight(int index, bool lit)
{
    VellButton *b = cmdFlag.value(index);
    if (!b)
        return;
    m_lit[index] = lit;
    b->setPicture(lightPicture(lit));
    b->setPictureDown(lightPicture(!lit));
    b->setIndicatorOn(lit, !m_quietLights);
}

void frmMailEditor::cmdSmile_Click(int index)
{
    if (!rtfMessage->isReadOnly()) {
        QTextCursor c = rtfMessage->textCursor();
        // Moving the cursor without keeping its anchor drops the selection, so the smiley goes in
        // before the selected text and does not replace it.
        c.setPosition(c.selectionStart());
        c.insertText(SmileyTexts().value(index));
        rtfMessage->setTextCursor(c);
    }
    // Typing goes on in the text, not on the button.
    rtfMessage->setFocus(Qt::OtherFocusReason);
}

void frmMailEditor::cmdOrigin_Click()
{
    frmDisplayOrigins picker(this, programDir());
    picker.setParentForm(this);
    const QPoint at = mapToGlobal(cmdOrigin->mapTo(this, QPoint(0, 0)));
    // The picker opens under the button, its right edge half a button width beyond the button's.
    // With a button 60 wide at x = 400 and a picker of 396, it starts at 400 - 396 + 90 = 94. The
    // maximum keeps it from starting left of 0.
    picker.move(std::max(0, at.x() - picker.width() + cmdOrigin->width() * 3 / 2), at.y() + cmdOrigin->height());
    picker.exec();
}

// Handles the release of a key in one of the five header fields; field is the combo box itself,
// not its line edit.
void frmMailEditor::header_KeyUp(QWidget *field, int qtKey)
{
    try {
        if (qtKey == Qt::Key_F2) {
            WriteMessage();
            DoEvents();
            return;
        }
        if (qtKey == Qt::Key_Escape) {
            close();
            return;
        }
        // Enter leads to the text from sender, addressee and subject, but not from the two address
        // boxes.
        if ((qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) &&
            (field == txtFrom || field == txtSubj || field == txtTo))
            rtfMessage->setFocus();
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description,
                               field == txtTo ? QStringLiteral("frmMailEditor::txtTo_KeyUp")
                                              : QStringLiteral("frmMailEditor::") + field->objectName() +
                                                    QStringLiteral("_KeyUp"));
    }
}

// ---- text area ----

bool frmMailEditor::rtfMessage_KeyPress(int qtKey, const QString &text, int shift)
{
    // Runs before the text box gets the key. The result tells eventFilter whether to let the key
    // through; all paths return true, so the key still has its normal effect after the work done
    // here.
    try {
        // A view is only read.
        if (rtfMessage->isReadOnly())
            return true;
        // Ctrl alone with a key from the user's table. The texts stored for it go in one after the
        // other at the caret; selected text stays, since the selection is cleared first.
        if (shift == 2 && !m_HotKeyTable.isEmpty()) {
            const QStringList texts = EditorSave::HotKeyTexts(m_HotKeyTable, qtKey, shift);
            if (!texts.isEmpty()) {
                QTextCursor c = rtfMessage->textCursor();
                c.clearSelection();
                for (const QString &t : texts)
                    c.insertText(TextOffsets::FromCrLf(t));
                rtfMessage->setTextCursor(c);
            }
        }
        if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
            // What is typed on the new line is plain text, whatever the colouring left at the caret.
            QTextCursor c = rtfMessage->textCursor();
            // Without a selection the Enter that follows adds a line break at the caret and does
            // not replace the selected text.
            c.clearSelection();
            rtfMessage->setTextCursor(c);
            // The colours the box shows its text in, whichever settings they came from.
            const QPalette pal = rtfMessage->palette();
            QTextCharFormat f;
            f.setForeground(pal.color(QPalette::Text));
            f.setBackground(pal.color(QPalette::Base));
            rtfMessage->setCurrentCharFormat(f);
        }
        // The blank itself is not in the text yet, so wrapping and column are worked out on the
        // line as it stood before.
        if (text == QLatin1String(" ")) {
            const QString crlf = MessageText();
            const qsizetype caret = CaretOffset();
            const qsizetype column = EditorRules::CaretColumn(crlf, caret);
            // The break goes in through a cursor of its own. The box's caret moves along with the
            // text, and the blank is then typed where the user was.
            if (const auto at = EditorRules::WrapBreak(crlf, caret)) {
                // Only the line break goes in; styles, pictures and the undo history stay.
                QTextCursor c(document());
                c.setPosition(int(TextOffsets::CrLfToDoc(rtfMessage->toPlainText(), *at)));
                c.insertBlock();
            }
            StatusPanel1->setText(QStringLiteral("Стр: ") +
                                  QString::number(EditorRules::GetLineCount(MessageText(), CaretOffset())) +
                                  QStringLiteral(" Кол: ") + QString::number(column));
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::rtfMessage_KeyPress"));
    }
    return true;
}

void frmMailEditor::rtfMessage_KeyUp(int qtKey, int shift)
{
    try {
        // The visibility test keeps a repeated Alt+R from opening the menu over itself.
        if (shift == 4 && qtKey == Qt::Key_R && !mnuAltR->isVisible()) {
            // Opened by a key: at the caret, not at the pointer, on its first entry.
            const QRect caret = rtfMessage->cursorRect().intersected(rtfMessage->viewport()->rect());
            const QPoint at = caret.isValid() ? caret.bottomLeft() + QPoint(0, 1) : QPoint(0, 0);
            ui::PopupByKeys(mnuAltR, rtfMessage->viewport()->mapToGlobal(at));
        }
        if (shift == 2 && qtKey == Qt::Key_Y && !rtfMessage->isReadOnly()) {
            // One copy of the plain text serves both ends. The range counts CR LF as two
            // characters and is mapped to document positions before the text changes.
            const QString plain = rtfMessage->toPlainText();
            const EditorRules::Range r = EditorRules::LineToDelete(MessageText(), CaretOffset());
            QTextCursor c(document());
            c.setPosition(int(TextOffsets::CrLfToDoc(plain, r.start)));
            c.setPosition(int(TextOffsets::CrLfToDoc(plain, r.start + r.length)), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            rtfMessage->setTextCursor(c);
        }
        // Both keys undo. Their presses were held back in eventFilter, so the box's own undo does
        // not run a second time; the selection that an undo can leave behind is cleared.
        if (shift == 2 && (qtKey == Qt::Key_Z || qtKey == Qt::Key_U) && !rtfMessage->isReadOnly()) {
            rtfMessage->undo();
            QTextCursor c = rtfMessage->textCursor();
            c.clearSelection();
            rtfMessage->setTextCursor(c);
        }
        // Returns without the yield at the end, since saving may have closed the window.
        if (qtKey == Qt::Key_F2) {
            WriteMessage();
            return;
        }
        if (qtKey == Qt::Key_Escape) {
            close();
            return;
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::rtfMessage_KeyUp"));
    }
    // Keys typed ahead go in one after another, the text whole before anything else runs.
    if (!TypeAhead::delivering())
        DoEvents();
}

void frmMailEditor::rtfMessage_Click()
{
    // Looks for a FidoNet address in the word at the caret and offers its contact in the address
    // book. The caret already stands at the click, because eventFilter delays this call until the
    // box has handled the mouse.
    try {
        const QString plain = rtfMessage->toPlainText();
        const qsizetype pos = rtfMessage->textCursor().position();
        qsizetype s = pos, e = pos;
        // The word runs to the nearest white space on both sides. Punctuation stays in it, and
        // FirstAddress picks out the address.
        while (s > 0 && !plain.at(s - 1).isSpace())
            --s;
        while (e < plain.size() && !plain.at(e).isSpace())
            ++e;
        const QString address = EditorRules::FirstAddress(plain.mid(s, e - s));
        if (address.isEmpty())
            return;
        // Thrown on purpose: the handler below turns this error number into the message about the
        // missing plugin.
        if (!modCommon::AddressBook)
            throw VbError(VbErr::ObjectNotSet);
        const bool found = com::Call(modCommon::AddressBook, QStringLiteral("FindContact"), {address}).toBool();
        if (found) {
            com::Call(modCommon::AddressBook, QStringLiteral("DisplayContacts"), {address});
        } else if (ui::MsgBox(QStringLiteral("Контакт с адресом: ") + address + QStringLiteral(" не найден!\r\nДобавить?"),
                              ui::vbYesNo | ui::vbInformation, ui::appTitle(), this) == ui::vbYes) {
            com::Call(modCommon::AddressBook, QStringLiteral("DisplayAddContacts"), {address});
        }
    } catch (const VbError &e) {
        // The same error number coming from a call into the address book would be shown with this
        // text too; other errors take the usual report.
        if (e.number == VbErr::ObjectNotSet)
            ui::MsgBox(QStringLiteral("Плагин Perslist.dll не зарегистрирован или не найден."),
                       ui::vbExclamation | ui::vbSystemModal, ui::appTitle(), this);
        else
            modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::rtfMessage_Click"));
    }
}

// Sorts the events of the text box, its viewport and the header fields. True is returned only for
// key presses that the text box must not see; releases, clicks and mouse moves go on to their
// widgets.
bool frmMailEditor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (watched == rtfMessage && (t == QEvent::KeyPress || t == QEvent::KeyRelease)) {
        auto *k = static_cast<QKeyEvent *>(event);
        const int shift = shiftOf(k->modifiers());
        // Tab types a tab in an editable text, so Shift+Tab is the way out by keyboard. It may
        // arrive as Backtab or as Tab with Shift, and both are taken. A view leaves the box by Tab
        // on its own and skips this.
        if (t == QEvent::KeyPress && !rtfMessage->tabChangesFocus()
            && (k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && shift == 1))) {
            focusNextPrevChild(false);
            return true;
        }
        // These keys act in rtfMessage_KeyUp. The box would treat some of them itself, Ctrl+Z as
        // undo for one, so their presses are held back.
        const bool ours = (shift == 2 && (k->key() == Qt::Key_Y || k->key() == Qt::Key_Z || k->key() == Qt::Key_U)) ||
                          (shift == 4 && k->key() == Qt::Key_R);
        if (t == QEvent::KeyPress) {
            const bool keep = rtfMessage_KeyPress(k->key(), k->text(), shift);
            // Ctrl+Y, Ctrl+Z, Ctrl+U and Alt+R act when released.
            return ours || !keep;
        }
        // Repeats of a held key do not count, and the press must have gone to this window.
        // Otherwise the Esc that closed the origin picker would, on its release, close the editor
        // as well.
        if (!k->isAutoRepeat() && m_ownPresses->take(k->key()))
            rtfMessage_KeyUp(k->key(), shift);
        return false;
    }
    if (watched == rtfMessage->viewport() && t == QEvent::MouseMove) {
        // Addresses under the pointer lead to the address book.
        const int at = CharacterUnderPoint(rtfMessage, static_cast<QMouseEvent *>(event)->position().toPoint());
        // Below or beside the text there is no character, so the normal text cursor is shown.
        if (at < 0) {
            rtfMessage->viewport()->setCursor(Qt::IBeamCursor);
            return false;
        }
        QTextCursor c(rtfMessage->document());
        c.setPosition(at);
        const QString plain = c.block().text();
        // at is a position in the document, while s and e count within the block: in a block that
        // starts at 40, position 47 gives 7.
        qsizetype s = at - c.block().position(), e = s;
        while (s > 0 && !plain.at(s - 1).isSpace())
            --s;
        while (e < plain.size() && !plain.at(e).isSpace())
            ++e;
        const bool address = !EditorRules::FirstAddress(plain.mid(s, e - s)).isEmpty();
        rtfMessage->viewport()->setCursor(address ? Qt::PointingHandCursor : Qt::IBeamCursor);
        return false;
    }
    // The work is put off to the next turn of the event loop, so that the box finishes the click
    // first and a question box does not open inside the mouse event.
    if (watched == rtfMessage->viewport() && t == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Only a click on a word's own characters; empty space beside or below the text places the caret alone.
        if (CharacterUnderPoint(rtfMessage, static_cast<QMouseEvent *>(event)->position().toPoint()) >= 0)
            QTimer::singleShot(0, this, [this] { rtfMessage_Click(); });
        return false;
    }
    if (t == QEvent::KeyRelease) {
        auto *w = qobject_cast<QWidget *>(watched);
        // The key comes from the line edit inside a combo box. Its parent is the combo box, which
        // the tests here and in header_KeyUp compare with.
        if (w && (w == txtFrom->lineEdit() || w == cboAddress->lineEdit() || w == cboToAddress->lineEdit()))
            w = w->parentWidget();
        if (w == txtFrom || w == cboAddress || w == txtTo || w == cboToAddress || w == txtSubj) {
            if (m_ownPresses->take(static_cast<QKeyEvent *>(event)->key()))
                header_KeyUp(w, static_cast<QKeyEvent *>(event)->key());
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMailEditor::keyReleaseEvent(QKeyEvent *event)
{
    // Esc closes the window from every control; the header fields and the text close it themselves.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        QWidget *focus = focusWidget();
        // Set when the focus is in the text or a header field. Their Esc has already been handled
        // through the event filter, so acting on it again would ask for a second close.
        bool own = false;
        for (QWidget *w : {static_cast<QWidget *>(rtfMessage), static_cast<QWidget *>(txtFrom),
                           static_cast<QWidget *>(cboAddress), static_cast<QWidget *>(txtTo),
                           static_cast<QWidget *>(cboToAddress), static_cast<QWidget *>(txtSubj)})
            own = own || (focus && (focus == w || w->isAncestorOf(focus)));
        if (!own) {
            if (m_ownPresses->take(event->key()))
                close();
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}

void frmMailEditor::insertAtCaret(const QString &crlfText)
{
    if (rtfMessage->isReadOnly())
        return;
    // Inserting through a cursor that has a selection replaces the selected text; the caret ends
    // behind the new text.
    QTextCursor c = rtfMessage->textCursor();
    c.insertText(TextOffsets::FromCrLf(crlfText));
    rtfMessage->setTextCursor(c);
}

namespace {
// Largest file taken into the text.
constexpr qint64 kMaxInsertedFileBytes = qint64(4) << 20;
} // namespace

// Asks for a file and puts its lines, between the begin and end texts of the settings, in place of
// the selection. A refused file is thrown as a VbError, which the menu and toolbar handlers
// report.
void frmMailEditor::insertFile(bool quoted)
{
    if (rtfMessage->isReadOnly())
        return;
    // The dialog reads its title, filter and owner from variables the whole program shares, so
    // they are set anew before the call.
    modCommonDialog::OpenDialogTitle = quoted ? QStringLiteral("Выберете файл для вставки c цетированием...")
                                              : QStringLiteral("Выберете файл для вставки...");
    modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
    modCommonDialog::DialogFilterIndex = 1;
    modCommonDialog::DialogFlags = 1;
    modCommonDialog::DialogOwner = this;
    const QString path = modCommonDialog::ShowOpenDialog(QString());
    if (path.isEmpty())
        return;
    QFile f;
    FileRefusal refusal;
    // Besides failing to open, a file over the 4 MB limit is refused here; the refusal brings the
    // error number and text along.
    if (!OpenBoundedFile(f, path, QIODevice::ReadOnly, kMaxInsertedFileBytes, &refusal))
        throw VbError(refusal.number, refusal.description);
    // Lines of a file end with CR LF, LF or CR.
    const QStringList lines = TextOffsets::FromCrLf(CodePage::fromUtf8OrCp1251(f.readAll())).split(QLatin1Char('\n'));
    QString text;
    // The block stands on lines of its own, whatever is around the selection.
    const QTextCursor at = rtfMessage->textCursor();
    // The block replaces the selection, so what matters is whether the selection starts at a line
    // start and ends at a line end. Two cursors ask this at its two ends, and FileInsertBlock gets
    // the answers.
    QTextCursor from(document()), to(document());
    from.setPosition(at.selectionStart());
    to.setPosition(at.selectionEnd());
    text = EditorRules::FileInsertBlock(
        lines, quoted, Settings::Get(quoted ? Settings::FileInsertQuoteBegin : Settings::FileInsertPlainBegin),
        Settings::Get(quoted ? Settings::FileInsertQuoteEnd : Settings::FileInsertPlainEnd), from.atBlockStart(),
        to.atBlockEnd());
    insertAtCaret(text);
    colourText(m_base.get(), false);
}

void frmMailEditor::mnuAltRFilePlain_Click()
{
    try {
        insertFile(false);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::mnuAltRFilePlain_Click"));
    }
}

void frmMailEditor::mnuAltRFileCitat_Click()
{
    try {
        insertFile(true);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::mnuAltRFileCitat_Click"));
    }
}

void frmMailEditor::mnuAltRFileUUE_Click()
{
    try {
        if (rtfMessage->isReadOnly())
            return;
        // Drops the selection, so the section is added at the caret and selected text is not
        // replaced.
        QTextCursor c = rtfMessage->textCursor();
        c.clearSelection();
        rtfMessage->setTextCursor(c);
        if (!EditorSeams::EncodeFileToOneSectionUUE)
            return;
        QString section = EditorSeams::EncodeFileToOneSectionUUE(this);
        if (section.isEmpty())
            return;
        // The section stands on lines of its own, so that a decoder finds its
        // "begin" at a line start and its "end" alone on its line.
        const QTextBlock line = c.block();
        const int column = c.position() - line.position();
        if (column > 0)
            section.prepend(kCrLf);
        // length() counts the block's end as one character: a line of 5 characters has length 6,
        // so a caret at column 5 stands at its end and needs no break after the section.
        if (column < line.length() - 1)
            section.append(kCrLf);
        insertAtCaret(section);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::mnuAltRFileUUE_Click"));
    }
}

// The selection and the whole text both come out with smiley pictures as texts and with LF line
// ends, so a copy looks the same either way.
QString frmMailEditor::clipboardText(bool selection) const
{
    if (selection)
        return ClipboardTextOf(rtfMessage->textCursor().selection());
    return EditorSave::DocumentText(*rtfMessage->document()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

void frmMailEditor::ToolBar_ButtonClick(int index)
{
    try {
        switch (index) {
        case 1:
            WriteMessage();
            break;
        case 3:
            // The text goes to the clipboard before it is removed; in a view, or without a
            // selection, the clipboard keeps what it had.
            if (rtfMessage->textCursor().hasSelection() && !rtfMessage->isReadOnly()) {
                QApplication::clipboard()->setText(clipboardText(true));
                rtfMessage->textCursor().removeSelectedText();
            }
            break;
        case 4:
            // Without a selection the whole message text is copied. This also works in a view.
            QApplication::clipboard()->setText(clipboardText(rtfMessage->textCursor().hasSelection()));
            break;
        case 5:
            if (rtfMessage->isReadOnly())
                break;
            // Takes the plain text of the clipboard and replaces the selection with it, if there
            // is one.
            rtfMessage->textCursor().insertText(QApplication::clipboard()->text());
            colourText(nullptr, false);
            break;
        case 6:
            insertFile(false);
            break;
        case 8:
            if (!rtfMessage->isReadOnly())
                rtfMessage->undo();
            break;
        case 10:
            exportMessage(0);
            break;
        default:
            break;
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::Toolbar_ButtonClick"));
    }
}

void frmMailEditor::ToolBar_ButtonMenuClick(int button, int entry)
{
    try {
        if (button == 6) {
            if (rtfMessage->isReadOnly())
                return;
            if (entry == 1)
                insertFile(false);
            else if (entry == 2)
                insertFile(true);
            else if (entry == 3)
                mnuAltRFileUUE_Click();
            colourText(nullptr, false);
        } else if (button == 10) {
            exportMessage(entry == 1 ? 0 : entry == 2 ? 1 : 3);
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ToolBar_ButtonMenuClick"));
    }
}

// ---- export ----

QStringList frmMailEditor::exportHeader() const
{
    if (!m_host || !m_host->HasSelectedArea())
        throw VbError(VbErr::ObjectNotSet);
    const auto date = [](qint32 t) { return Mod_UnixTime::MessageDateText(t); };
    // Twelve texts whose order is agreed with ExportHeaderBlock, which gets them as a bare list:
    // an entry added or moved here needs the same change there.
    return {m_host->AreaSubItem(2),
            m_host->AreaSubItem(3),
            m_host->AreaName(),
            m_host->SelectedMessagePosition(),
            m_host->AreaSubItem(1),
            txtFrom->currentText(),
            cboAddress->currentText(),
            date(m_base ? m_base->DateWritten() : 0),
            txtTo->text(),
            cboToAddress->currentText(),
            date(m_base ? m_base->DateArrived() : 0),
            txtSubj->text()};
}

void frmMailEditor::exportMessage(int kind)
{
    // Errors up to the try block go to the toolbar handlers, which report them; later ones are
    // reported at the end of this method.
    if (!m_host || !m_host->HasSelectedArea())
        throw VbError(VbErr::ObjectNotSet);
    if (m_host->AreaSubItem(1) == QLatin1String("0"))
        return;
    // Collected before the save dialog opens, because the selection in the main window could
    // change while it is up.
    const QStringList header = exportHeader();
    try {
        if (kind != 0 && kind != 1)
            return;
        modCommonDialog::SaveDialogTitle = QStringLiteral("Сохранить сообщение как....");
        modCommonDialog::DialogFlags = 4;
        modCommonDialog::DialogFilterIndex = 2;
        modCommonDialog::DialogOwner = this;
        modCommonDialog::DialogFilter = kind == 0 ? QStringLiteral("All Files (*.*)|*.*|Text Files(*.txt)|*.txt|")
                                                  : QStringLiteral("All Files (*.*)|*.*|RichText Files(*.rtf)|*.rtf|");
        // In the data folder: the program folder is read-only.
        // A viewed message whose text could not be read is not saved as if whole.
        if (m_mode == View && m_sourceTextUnread) {
            ui::MsgBox(QStringLiteral("Текст письма не удалось прочитать: сообщение не сохранено."),
                       ui::vbOKOnly | ui::vbExclamation, ui::appTitle(), this);
            return;
        }
        const QString path = modCommonDialog::ShowSaveDialog(modCommon::UserDataDir() + QLatin1Char('/'));
        if (path.isEmpty())
            return;
        const QString block = EditorSave::ExportHeaderBlock(header);
        // Smileys shown as pictures are written as their texts.
        const QString text = EditorSave::DocumentText(*document());
        QByteArray bytes;
        if (kind == 0) {
            bytes = CodePage::toCp1251(block + text);
        } else {
            // The editor's own text is never touched: the copy gets the header.
            QTextEdit copy;
            // The copy takes LF line ends. It is highlighted afresh with smileys switched on and
            // without a base, and the RTF is made from that result.
            copy.setPlainText(TextOffsets::FromCrLf(block + text));
            if (EditorSeams::HingliteText)
                EditorSeams::HingliteText(&copy, nullptr, true);
            bytes = EditorSave::ToRtf(*copy.document());
        }
        // The file is written and closed before the box tells the user so.
        QFile f(path);
        // A full disk may show as a short write or only when the buffer is flushed, so the byte
        // count and the flush are both checked.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
            throw VbError(VbErr::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
        f.close();
        // Closing can fail as well; only after this test is the user told that the message was
        // saved.
        if (f.error() != QFileDevice::NoError)
            throw VbError(VbErr::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
        ui::MsgBox(QStringLiteral("Сообщение успешно сохранено."), ui::vbInformation | ui::vbSystemModal, ui::appTitle(),
                   this);
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("modTextWork::EditorSaveMessage"));
    }
}

// ---- saving ----

EditorSave::Fields frmMailEditor::fields() const
{
    // The boxes as they are now, with CR LF in the text. The routines for several areas take this
    // once and use it for each target, turning the line ends into CR.
    return {txtFrom->currentText(), cboAddress->currentText(), txtTo->text(),
            cboToAddress->currentText(), txtSubj->text(), MessageText()};
}

// The lights were set for the type of the base the editor was opened on. Only a target of that
// type takes them over; a forward from a JAM area to netmail gets the default MSG flags, whatever
// the user clicked.
qint32 frmMailEditor::flagsFor(const QString &baseType) const
{
    if (baseType == m_lightsType)
        return EditorSave::SaveFlags(baseType, m_litAtOpening, LitFlags());
    return EditorSave::DefaultSaveFlags(baseType);
}

// The entry for F2 and the send button. m_saving turns away a second call while a box of the first
// is open, and the visibility test one that arrives after the window has closed.
void frmMailEditor::WriteMessage()
{
    // A viewed message is not saved.
    if (m_mode == View || !m_base || m_saving || !isVisible())
        return;
    // Keys typed during the save wait for the box it shows, then for the window that has the focus after it.
    const TypeAhead::Command command;
    m_saving = true;
    // Saving opens boxes and may close the window, whose object could be gone by the end. The
    // guard tells whether m_saving may still be written.
    QPointer<frmMailEditor> guard(this);
    try {
        const EditorSave::Check check =
            EditorSave::CheckFields(txtFrom->currentText(), txtTo->text(), txtSubj->text());
        bool go = true;
        // A missing sender or addressee stops the save; an empty subject only needs the user's
        // consent.
        if (check == EditorSave::Check::NoAddressee || check == EditorSave::Check::NoSender) {
            ui::MsgBox(EditorSave::CheckText(check), ui::vbExclamation, ui::appTitle(), this);
            go = false;
        } else if (check == EditorSave::Check::AskEmptySubject) {
            go = ui::MsgBox(EditorSave::CheckText(check), ui::vbYesNo | ui::vbQuestion, ui::appTitle(), this) == ui::vbYes;
        }
        if (go) {
            // A forward and a reply in another area ask for their targets now. Mail from the
            // address book had its kind and areas chosen before the window opened, and the
            // remaining modes write to the base they were opened on.
            if (m_mode == ReplyInOtherArea || m_mode == Forward)
                saveChosenAreas();
            else if (m_mode == FromAddressBook)
                saveFromAddressBook();
            else
                saveCurrentArea();
        }
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::WriteMessage"));
    }
    if (guard)
        m_saving = false;
}

void frmMailEditor::saveCurrentArea()
{
    MessageBase &base = *m_base;
    const QString type = base.BaseType();
    // Fills the base from the boxes, the flags and the source's reply data. False means that the
    // type cannot be written; the window then stays open with its text.
    if (!EditorSave::PrepareCurrentArea(base, fields(), m_mode, m_msgNum, flagsFor(type),
                                        {m_sourceFromAddr, m_sourceReplyId, m_sourceReplayTo}, m_ReplacementPairs)) {
        ui::MsgBox(QStringLiteral("В области этого типа (") + type + QStringLiteral(") писать письма нельзя."),
                   ui::vbExclamation, ui::appTitle(), this);
        return;
    }
    // Anything but 0 is a failure. The change mark has not been touched, so closing the window
    // still asks about the text.
    if (base.WriteMessage() != 0)
        return;
    // The base's count after the write is handed over as the position of the message.
    if (m_host)
        m_host->MessageWritten(type, base.DBName(), base.MessageCount());
    closingSteps();
}

// The common end of a successful save. The change mark is lowered before close, which would
// otherwise ask about leaving without sending a message that is already written.
void frmMailEditor::closingSteps()
{
    colourText(m_base.get(), false);
    m_txtChangeFlag = false;
    // The window closes once its box is answered: the box hands the focus straight to the window that comes back.
    TypeAhead::closesAfterBox(this);
    // New messages and those from the address book have no original, so they get the plain
    // confirmation even when the flags ask for deletion.
    if (m_AskDeleteOriginal && m_mode != NewMessage && m_mode != FromAddressBook) {
        if (ui::MsgBox(QStringLiteral("Сообщение сохранено.\r\nУдалить оригинал письма?"), ui::vbYesNo | ui::vbQuestion,
                       ui::appTitle(), this) == ui::vbYes) {
            deleteOriginal();
        }
    } else {
        ui::MsgBox(QStringLiteral("Сообщение сохранено."), ui::vbInformation, ui::appTitle() + QStringLiteral(" - Debug Mode"),
                   this);
    }
    // A failure here is only reported: the message is saved, and the window closes as usual.
    if (!EditorSave::CreateFlag())
        modErrors::ReportError(VbErr::PathFileAccess, VbError::standardDescription(VbErr::PathFileAccess),
                               QStringLiteral("frmMailEditor::CreateFlag"));
    close();
}

bool frmMailEditor::checkNetmailAddress()
{
    // Netmail is due when the contact request asks for it or a NETMAIL target is among the chosen
    // areas. A target already in m_written no longer counts, so a retry is not stopped by the
    // address of a letter that has gone out.
    const bool netmail = (m_mode == FromAddressBook && m_ContactRequest.value(2) == QLatin1String("NetMail")) ||
                         std::any_of(m_SelectedEchos.cbegin(), m_SelectedEchos.cend(), [this](const QString &name) {
                             return EditorSave::IsNetmailTarget(name) && !m_written.contains(name);
                         });
    if (!netmail)
        return true;
    // For echo areas the box may have been hidden; the user has to see it to correct the address.
    cboToAddress->setVisible(true);
    const QString address = cboToAddress->currentText();
    if (EditorSave::IsNetmailAddress(address))
        return true;
    ui::MsgBox(EditorSave::NetmailAddressText(address), ui::vbExclamation, ui::appTitle(), this);
    // saveChosenAreas lowers the mark before it asks for the areas. Since the save stops here, the
    // mark is raised so that closing asks again.
    m_txtChangeFlag = true;
    cboToAddress->setFocus();
    return false;
}

void frmMailEditor::deleteOriginal()
{
    const QString type = m_base->BaseType(), db = m_base->DBName();
    // Two positions for one message: own counts in this window's base, shown in the main window's
    // list. Without a key both stay at the position from the opening.
    qint32 own = m_msgNum, shown = m_msgNum;
    if (!m_msgKey.isEmpty()) {
        // The folder may have changed since the opening: the file is looked up again.
        m_base->OpenDB();
        own = m_base->PositionOfKey(m_msgKey);
        if (own == 0) {
            const bool file = type == QLatin1String("MSG");
            ui::MsgBox(QStringLiteral("Оригинал письма (") + (file ? QString() : QStringLiteral("№")) + m_msgKey +
                           (file ? QStringLiteral(") уже удалён из папки ") : QStringLiteral(") уже удалён из базы ")) +
                           db + QStringLiteral("."),
                       ui::vbExclamation, ui::appTitle(), this);
            return;
        }
        // 0 stands for a message the main window does not list, or for no main window at all; this
        // window's own base then does the deleting.
        shown = m_host ? m_host->PositionOfMessage(type, db, m_msgKey) : 0;
    }
    // The main window deletes the row it lists; otherwise this window's base does and the main window follows it.
    if (m_host && shown != 0 && m_host->DeleteMessage(type, db, shown))
        return;
    m_base->DeleteMessageByNum(own);
    // The main window did not take part in the deletion, so it has to be told that its list may be
    // out of date.
    if (m_host)
        m_host->BaseChanged(db);
}

void frmMailEditor::saveChosenAreas()
{
    colourText(nullptr, false);
    m_txtChangeFlag = false;
    m_SelectedEchos = chooseAreas()(this, true);
    // No choice was made. The mark is raised before close, so the closing question comes up and
    // the user can still stay with the text.
    if (m_SelectedEchos.isEmpty() || m_SelectedEchos.first().isEmpty()) {
        m_txtChangeFlag = true;
        close();
        return;
    }
    if (!checkNetmailAddress())
        return;
    // Read after the address check, so a corrected address is included, and used unchanged for
    // each target.
    const EditorSave::Fields f = fields();
    for (const QString &name : std::as_const(m_SelectedEchos)) {
        // A retry after a failure writes only what is still missing.
        if (m_written.contains(name))
            continue;
        std::unique_ptr<MessageBase> target;
        if (EditorSave::IsNetmailTarget(name)) {
            target = MessageBase::create(BaseTypeCode::Msg);
            target->setDBName(Settings::NetmailFolder());
            // A reply to a message of that folder names it, so that its REPLY line is written.
            if (m_mode == ReplyInOtherArea && !m_msgKey.isEmpty() && m_base->DBName() == target->DBName()) {
                // The reply link is a position in the folder as it is now, so the folder is opened
                // and the key looked up again. A message that has gone gives 0.
                target->OpenDB();
                target->setReplayTo(target->PositionOfKey(m_msgKey));
            }
            target->setFromAddr(f.fromAddr);
            target->setrToAddr(EditorSave::AddressWithoutDomain(f.toAddr.trimmed()));
            target->setMessageFlags(flagsFor(QStringLiteral("MSG")));
        } else {
            const QString file = echoReaderText("GetEchoFileByName", {name});
            if (!EditorSave::IsWritableEchoFile(file)) {
                ui::MsgBox(QStringLiteral("В область ") + name + QStringLiteral(" писать письма нельзя."), ui::vbExclamation,
                           ui::appTitle(), this);
                m_txtChangeFlag = true;
                return;
            }
            // The file decides the type of base, so the flags can only be worked out once the
            // target exists.
            target = MessageBase::createForPath(file);
            if (!target)
                throw VbError(VbErr::ObjectNotSet);
            target->setMessageFlags(flagsFor(target->BaseType()));
            target->setDBName(file);
            const qint32 n = com::Call(modCommon::EchoReader, QStringLiteral("GetEchoNumByName"), {name}).toInt();
            const QString areaAka = echoReaderText("GetEchoAkAByNum", {n});
            QString fromAddr = f.fromAddr;
            // If the sender's address is not the one set for the area, the user decides. "No" uses
            // the area's address for this target only, because fromAddr is set again for each one.
            if (areaAka != f.fromAddr &&
                ui::MsgBox(QStringLiteral("Вы действительно хотите исспользовать АКА: ") + f.fromAddr +
                               QStringLiteral("\r\nдля эхи с АКА: ") + areaAka + QStringLiteral(" ?"),
                           ui::vbYesNo | ui::vbQuestion, ui::appTitle(), this) != ui::vbYes)
                fromAddr = areaAka;
            target->setFromAddr(fromAddr);
            // An echo message carries no address of its addressee, and the position of the source
            // message has no meaning in another base.
            target->setrToAddr(QString());
            target->setReplayTo(0);
        }
        // A reply names the message it answers, wherever that lives.
        target->setReplyId(m_mode == ReplyInOtherArea ? m_sourceMsgId : QString());
        target->setFrom(f.from);
        target->setrTo(f.to);
        target->setSubj(f.subj);
        target->setMessage(EditorSave::CrLfToCr(f.text));
        // Targets written before this one stay written. The window remains open; the next save
        // asks for the areas again and skips those in m_written.
        if (target->WriteMessage() != 0) {
            m_txtChangeFlag = true;
            return;
        }
        m_written << name;
        if (m_host)
            m_host->MessageWritten(target->BaseType(), target->DBName(), target->MessageCount());
    }
    closingSteps();
}

void frmMailEditor::saveFromAddressBook()
{
    const EditorSave::Fields f = fields();
    // For netmail m_base is the netmail folder itself, opened by ShowFromPerslist, and the message
    // is written straight into it. The other path creates a base for each chosen area.
    if (m_ContactRequest.value(2) == QLatin1String("NetMail")) {
        if (!checkNetmailAddress())
            return;
        MessageBase &base = *m_base;
        base.setFrom(f.from);
        base.setFromAddr(f.fromAddr);
        base.setrTo(f.to);
        base.setrToAddr(EditorSave::AddressWithoutDomain(f.toAddr));
        base.setSubj(f.subj);
        base.setReplayTo(0);
        base.setMessageFlags(flagsFor(QStringLiteral("MSG")));
        base.setMessage(EditorSave::CrLfToCr(f.text));
        if (base.WriteMessage() != 0)
            return;
        if (m_host)
            m_host->MessageWritten(base.BaseType(), base.DBName(), base.MessageCount());
        closingSteps();
        return;
    }
    // The areas were picked before the window opened and are not asked for again here. Without
    // one, the raised mark makes close ask before the text is dropped.
    if (m_SelectedEchos.isEmpty() || m_SelectedEchos.first().isEmpty()) {
        m_txtChangeFlag = true;
        close();
        return;
    }
    if (!checkNetmailAddress())
        return;
    for (const QString &name : std::as_const(m_SelectedEchos)) {
        if (m_written.contains(name))
            continue;
        if (EditorSave::IsNetmailTarget(name)) {
            const std::unique_ptr<MessageBase> net = MessageBase::create(BaseTypeCode::Msg);
            net->setDBName(Settings::NetmailFolder());
            net->setMessageFlags(flagsFor(QStringLiteral("MSG")));
            net->setFrom(f.from);
            net->setFromAddr(f.fromAddr);
            net->setrTo(f.to);
            net->setrToAddr(EditorSave::AddressWithoutDomain(f.toAddr.trimmed()));
            net->setSubj(f.subj);
            net->setMessage(EditorSave::CrLfToCr(f.text));
            if (net->WriteMessage() != 0)
                return;
            // Tells ShowFromPerslist, which is waiting in the modal loop, that at least one
            // message has been written.
            m_ContactMailPending = false;
            m_written << name;
            continue;
        }
        const QString file = echoReaderText("GetEchoFileByName", {name});
        if (!EditorSave::IsWritableEchoFile(file)) {
            ui::MsgBox(QStringLiteral("В область ") + name + QStringLiteral(" писать письма нельзя."), ui::vbExclamation,
                       ui::appTitle(), this);
            return;
        }
        std::unique_ptr<MessageBase> target = MessageBase::createForPath(file);
        if (!target)
            throw VbError(VbErr::ObjectNotSet);
        target->setMessageFlags(flagsFor(target->BaseType()));
        target->setDBName(file);
        target->setFrom(f.from);
        // Echo messages go out under the address the host gives for the area, and the netmail
        // message above under the one in the address box. Without a host the address is empty.
        target->setFromAddr(m_host ? m_host->AkaOfArea(name) : QString());
        target->setrTo(f.to);
        target->setrToAddr(QString());
        target->setSubj(f.subj);
        target->setReplayTo(0);
        target->setMessage(EditorSave::CrLfToCr(f.text));
        if (target->WriteMessage() != 0)
            return;
        m_ContactMailPending = false;
        m_written << name;
        if (m_host)
            m_host->MessageWritten(target->BaseType(), target->DBName(), target->MessageCount());
    }
    // No confirmation is shown here: ShowFromPerslist does that once the window is closed and its
    // loop has ended.
    m_txtChangeFlag = false;
    close();
}

void frmMailEditor::MarkFound(const QString &text)
{
    if (!text.isEmpty()) {
        // Searches from the start of the text and, by Qt's default, without regard to letter case.
        // Only the first hit is made bold and selected; without a hit the caret stays where it is.
        QTextCursor found = rtfMessage->document()->find(text, 0);
        if (!found.isNull()) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            found.mergeCharFormat(bold);
            rtfMessage->setTextCursor(found);
        }
    }
    // Setting the text bold counts as a change of the document and raises the mark, so it is
    // lowered again.
    m_txtChangeFlag = false;
}

// ---- address book ----

void frmMailEditor::ShowFromPerslist(QStringList &MailParam)
{
    // Keys typed from the command on go to the area choice, then to the new message.
    const TypeAhead::Command command;
    // Writes a new message for a contact from the address book. The third entry of MailParam is
    // the kind, "EchoMail" or "NetMail"; for another kind nothing opens. For these two the call
    // returns only after the editor window has closed.
    try {
        if (MailParam.size() < 3)
            throw VbError(VbErr::SubscriptOutOfRange);
        if (isVisible()) {
            // A message being written is not thrown away for another one.
            TypeAhead::opened(this);
            raise();
            activateWindow();
            return;
        }
        const QString kind = MailParam.at(2);
        std::unique_ptr<MessageBase> base;
        QStringList chosen;
        if (kind == QLatin1String("EchoMail")) {
            // Asked before the editor is filled, so that giving up here opens no window.
            chosen = chooseAreas()(this, false);
            if (chosen.isEmpty() || chosen.first().isEmpty())
                return;
            // This base only supplies a type and flags for the opening and gets no file name.
            // saveFromAddressBook makes the real base for each area from the area's file.
            base = MessageBase::create(BaseTypeCode::Jam);
            base->setMessageFlags(0x01000001);
        } else if (kind == QLatin1String("NetMail")) {
            base = MessageBase::create(BaseTypeCode::Msg);
            base->setDBName(Settings::NetmailFolder());
            base->OpenDB();
            base->setMessageFlags(EditorRules::NewMessageFlags(QStringLiteral("MSG")));
        } else {
            return;
        }
        // Keys typed from here on are the new message's text.
        TypeAhead::opened(this);
        DoEvents();
        // The members are set after the yield, in which other events may have run, and directly
        // before Form_Load reads them.
        resetState();
        m_base = std::move(base);
        m_mode = FromAddressBook;
        m_msgNum = 0;
        m_SelectedEchos = chosen;
        m_ContactRequest = MailParam;
        // Stays true until an area is written, and so tells a sent message from a window that was
        // closed without sending.
        m_ContactMailPending = true;
        m_ShownModally = true;
        Form_Load();
        // Filled: the keys go to it once it is on screen and active.
        TypeAhead::filled();
        runModal()(this);
        // Netmail is left out because closingSteps has already confirmed it in a box of its own.
        if (kind == QLatin1String("EchoMail") && !m_ContactMailPending)
            ui::MsgBox(QStringLiteral("Mail Sended."), ui::vbInformation, ui::appTitle() + QStringLiteral(" - Debug Mode"),
                       this);
        m_ShownModally = false;
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmMailEditor::ShowFromPerslist"));
    }
}
