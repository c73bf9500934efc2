/*
 * Builds the settings dialog with its nine pages and moves the values between its controls and the
 * settings store. build makes the controls, ReadSettings fills them through OptionsModel::Read and
 * apply, and SaveSettings gathers them with collect for OptionsModel::Save on OK or Apply. Some
 * changes are written at once: the tosser choice, the external process box, the now-playing texts
 * and the removal of stored entries. m_loading is set while apply runs, so that the change
 * handlers neither write to the store nor enable Apply. The event filter adds the mouse and
 * keyboard handling of the hot keys.
 */
#include "frmOptions.h"

#include "Announce.h"
#include "ColourWords.h"
#include "ComObject.h"
#include "FontText.h"
#include "ImportCfg.h"
#include "MenuKeys.h"
#include "ReadOnlyField.h"
#include "ReaderSupport.h"
#include "SettingsHooks.h"
#include "SettingsKeys.h"
#include "TabListName.h"
#include "SafeTextEdit.h"
#include "TypeAhead.h"
#include "Ui.h"
#include "VbColor.h"
#include "VbError.h"
#include "frmAddReplacment.h"
#include "frmStart.h"
#include "modCommonDialog.h"
#include "modErrors.h"
#include "modMain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Item data role holding an entry's stored index, or -1 for one not saved yet. It is used for the
// netmail rows; the combo boxes keep the same number in their item data, whose default role is
// Qt::UserRole too.
constexpr int kStoredRole = Qt::UserRole;
// Bounds the names asked of the echo reader in fillTossers, whatever count it reports: a count of
// 1000 gives the names 0 to 64.
constexpr int kMaxTossers = 64;

// Names the members of a control group alike: arrayName("cmdAdd", 1) gives cmdAdd(1). buildMain
// finds its add and delete buttons by such names to set the Tab order, so the form must not change
// on one side only.
QString arrayName(const char *name, int index) { return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + QLatin1Char(')'); }

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QToolButton *iconButton(QWidget *parent, const QString &name, const char *icon, const QString &fallback, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    // QIcon::fromTheme gives a null icon when the desktop theme has none of that name; without the
    // text the button would be blank.
    if (b->icon().isNull())
        b->setText(fallback);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

QPushButton *browseButton(QWidget *parent, const QString &name, const QString &accessible)
{
    auto *b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setMaximumWidth(36);
    return b;
}

QComboBox *editableCombo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // By default Enter in an editable combo box adds the typed text as an entry. Here entries
    // carry a stored index in their data and come in through the load or cmdAdd_Click, so typing
    // must leave the list alone.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    return c;
}

// One colour button: the slot in m_colours it changes, its object name and its caption. list picks
// the frame, and with it which of the two row counters in buildColours places the button.
struct ColourButtonInfo {
    ShemeColour colour;
    const char *name;
    const char *label;
    bool list; // in the frame of the message list
};
// The order here is the order of the rows within each frame; the slot comes from colour, so rows
// can be moved freely. Mind the captions of Tagline and Tirline: the first is the colour of lines
// that begin with ---, the second of those that begin with three dots.
const ColourButtonInfo kColourButtons[] = {
    {AlienCitat, "cmdAlienCitat", "Цитирование автора", false},
    {BackMessage, "cmdBackMessageColor", "Цвет фона", false},
    {MainText, "cmdMainText", "Основной Текст", false},
    {MyCitat, "cmdMyCitat", "Цитаты автора", false},
    {Tagline, "cmdTaglineColor", "Цвет Тирлайна (---)", false},
    {Tirline, "cmdTirlineColor", "Цвет Таглайна (...)", false},
    {Origin, "cmdOriginColor", "Цвет Ориджина", false},
    {Moderator, "cmdModerator", "Сообщения (Ко)Модератора", true},
    {Rules, "cmdRules", "Правила конференции", true},
    {MyMsgs, "cmdMyMsgs", "Мои Сообщения", true},
};

struct FontRowInfo {
    const char *caption;
    const char *label;
};
// Indexed by FontIndex: buildFonts uses the same number for the row here, for m_fontLabels and for
// the cmdSelectFont button, so the order must follow the enum. Each caption ends in a colon, which
// buildFonts cuts off to make the button's spoken name.
const FontRowInfo kFontRows[FontCount] = {
    {"В списке эх:", "lblEcholistFont"},
    {"В дереве сообщений:", "lblTreeViewFont"},
    {"В главном окне просмотра:", "lblMainTextViewFont"},
    {"В окне редактора:", "lblEditorWindowFont"},
    {"В поле «От кого»:", "lblFromFont"},
    {"В поле «Кому»:", "lblToFont"},
    {"В поле «Тема»:", "lblSubjFont"},
};

struct FlagInfo {
    const char *caption;
    const char *tip;
};
// Position i here belongs to entry i of OptionsModel::kFlagBits, so both tables must keep the same
// order. K/s, for example, is at position 3 and stands for 0x0080.
const FlagInfo kFlags[6] = {
    {"Pvt", "Личное сообщение"},
    {"Cra", "Высокоприоритетное сообщение"},
    {"Rec", "Прочитано получателем"},
    {"K/s", "Удалить после отправки"},
    {"Loc", "Сообщение создано на локальной системе"},
    {"Hld", "Задержать отправку сообщения"},
};

struct TemplateInfo {
    TemplateIndex index;
    const char *name;
    const char *caption;
    int maxLength;
};
const TemplateInfo kTop[] = {
    {Greeting, "txtGreeting", "Приветствие:", 255},
    {Changed, "txtChanged", "Изменение:", 0},
    {Quote, "txtQuote", "Цитирование:", 0},
    {Moved, "txtMoved", "Перемещение:", 0},
};
// The boxes appear in table order, not in enum order: TirLine (6) stands above TagLine (5). The
// index field keeps each box tied to its own text.
const TemplateInfo kBottom[] = {
    {Signature, "txtSignature", "Подпись:", 0},
    {TirLine, "txtTirLine", "Тирлайн:", 73},
    {TagLine, "txtTagLine", "Таглайн:", 0},
};

const QString kNoHotKey = QString::fromUtf8(Settings::HotKeySettingsDefault);

// The most characters the user may type into a template box; 0 for no limit.
int templateLimit(int index)
{
    for (const TemplateInfo &t : kTop)
        if (t.index == index)
            return t.maxLength;
    for (const TemplateInfo &t : kBottom)
        if (t.index == index)
            return t.maxLength;
    return 0;
}

} // namespace

frmOptions::frmOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    // The controls get their starting states unannounced: nobody changed them.
    const ui::SilentSetup silent;
    // build has to come first: Form_Load fills the controls it makes, and fillTossers looks one of
    // them up by name.
    build();
    Form_Load();
}

frmOptions::~frmOptions()
{
    // The common dialogs would otherwise keep a pointer to a destroyed window. The test leaves the
    // owner alone when another window has taken its place since.
    if (modCommonDialog::DialogOwner == this)
        modCommonDialog::DialogOwner = nullptr;
}

void frmOptions::ShowModal(QWidget *owner)
{
    {
        // Keys typed from the command on are the settings window's.
        const TypeAhead::Command command;
        frmOptions window(owner);
        TypeAhead::opened(&window);
        TypeAhead::filled();
        window.exec();
    }
    // Called outside the block, so the hook runs when the window and the TypeAhead command are
    // already destroyed. An empty std::function throws when it is called, hence the test.
    if (SettingsHooks::afterSettingsClosed)
        SettingsHooks::afterSettingsClosed();
}

// --- building -------------------------------------------------------------

void frmOptions::build()
{
    auto *root = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("opTabStrip"));
    m_tabs->setExpanding(false);
    // Named after the window: its own name is not that of the tab it shows.
    TabListName::set(m_tabs, QStringLiteral("Настройки"));
    m_pages = new QStackedWidget(this);
    struct Page {
        const char *caption;
        const char *tip;
        QWidget *(frmOptions::*make)();
    };
    const Page pages[] = {
        {"Основные", "Основные настройки", &frmOptions::buildMain},
        {"Цвета", "Настройка цветовой подсветки сообщений", &frmOptions::buildColours},
        {"Netmail", "Конфигурация Netmail Области", &frmOptions::buildNetmail},
        {"Замены", "Замены символов необходимые по стандарту Fido", &frmOptions::buildReplacements},
        {"Шрифты", "Выбор используемых шрифтов", &frmOptions::buildFonts},
        {"NP", "Вставка строчки Now Playing в текст письма", &frmOptions::buildNp},
        {"Процессы", "Процессы при данных событиях", &frmOptions::buildProcess},
        {"Hot Keys", "Горячие клавиши", &frmOptions::buildHotKeys},
        {"Шаблон", "ШАблон письма", &frmOptions::buildTemplate},
    };
    int i = 0;
    // Tab and page are added in the same pass and so share one index, which opTabStrip_Click
    // relies on. The object names count from 1: the first page is op(1).
    for (const Page &p : pages) {
        const int tab = m_tabs->addTab(QString::fromUtf8(p.caption));
        m_tabs->setTabToolTip(tab, QString::fromUtf8(p.tip));
        QWidget *page = (this->*p.make)();
        page->setObjectName(arrayName("op", ++i));
        m_pages->addWidget(page);
    }
    // Connected after the loop, because a tab bar makes its first tab current as it is added and
    // would report it while the page stack is still empty. Form_Load shows the first page itself.
    connect(m_tabs, &QTabBar::currentChanged, this, &frmOptions::opTabStrip_Click);
    // Ctrl+Tab and Ctrl+PgDn turn to the next page, Ctrl+Shift+Tab and
    // Ctrl+PgUp to the one before, wherever the focus is; both ends wrap.
    // The focus stays where it is or goes along into the new page, so a
    // reader is told the page's name after the move; the tabs say it
    // themselves when they have the focus.
    const auto turn = [this](int step) {
        // Adding the count before the remainder keeps the value from going negative: with nine
        // tabs, a step of -1 from tab 0 gives (0 - 1 + 9) % 9 = 8, and a step of 1 from tab 8
        // gives 18 % 9 = 0.
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + m_tabs->count()) % m_tabs->count());
        if (!m_tabs->hasFocus())
            ui::Announce(this, m_tabs->tabText(m_tabs->currentIndex()));
    };
    const struct { QKeySequence key; int step; } turns[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto &t : turns)
        connect(new QShortcut(t.key, this), &QShortcut::activated, this, [turn, step = t.step] { turn(step); });
    root->addWidget(m_tabs);
    root->addWidget(m_pages, 1);
    // Wide enough for every tab caption.
    setMinimumWidth(m_tabs->sizeHint().width() + root->contentsMargins().left() + root->contentsMargins().right());

    auto *buttons = new QHBoxLayout;
    m_import = new QPushButton(QStringLiteral("&Import..."), this);
    m_import->setObjectName(QStringLiteral("cmdImportConfig"));
    m_import->setToolTip(QStringLiteral("Импортировать конфигурацию из Golded"));
    m_ok = new QPushButton(QStringLiteral("&Ok"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_cancel = new QPushButton(QStringLiteral("&Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_apply = new QPushButton(QStringLiteral("&Принять"), this);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    for (QPushButton *b : {m_import, m_ok, m_cancel, m_apply})
        b->setAutoDefault(false);
    // Enter in a field is OK; a button other than OK is pressed by Enter only when it has the focus.
    m_ok->setDefault(true);
    buttons->addWidget(m_import);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    root->addLayout(buttons);
    connect(m_import, &QPushButton::clicked, this, &frmOptions::cmdImportConfig_Click);
    connect(m_ok, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
    connect(m_apply, &QPushButton::clicked, this, &frmOptions::cmdApply_Click);
}

QWidget *frmOptions::buildMain()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);

    auto *mainFrame = new QGroupBox(QStringLiteral("Основные настройки"), page);
    auto *form = new QGridLayout(mainFrame);
    m_mainAddress = lineEdit(mainFrame, "txtMainAddress");
    m_names = editableCombo(mainFrame, "cboNames");
    m_akas = editableCombo(mainFrame, "cboAkAs");
    m_semaphore = lineEdit(mainFrame, "txtSemaphore");
    // Each field sits in the row of its number. The add and delete buttons further down rely on
    // that, taking row 1 for the names and row 2 for the AKAs. The buddy ties the caption to its
    // field for screen readers.
    auto addRow = [&](int row, const QString &caption, QWidget *field) {
        auto *l = new QLabel(caption, mainFrame);
        l->setBuddy(field);
        form->addWidget(l, row, 0);
        form->addWidget(field, row, 1);
    };
    addRow(0, QStringLiteral("Основной Адрес:"), m_mainAddress);
    addRow(1, QStringLiteral("Имя:"), m_names);
    addRow(2, QStringLiteral("AKA:"), m_akas);
    addRow(3, QStringLiteral("Флаг нового письма:"), m_semaphore);
    const QString addTips[2] = {QStringLiteral("Добавить имя"), QStringLiteral("Добавить АКА")};
    const QString delTips[2] = {QStringLiteral("Удалить текущее имя"), QStringLiteral("Удалить текущую АКА")};
    // Index 0 is the names and 1 the AKAs: in the button names, in the handlers and in the grid
    // row 1 + i.
    for (int i = 0; i < 2; ++i) {
        auto *add = iconButton(mainFrame, arrayName("cmdAdd", i), "list-add", QStringLiteral("+"), addTips[i]);
        auto *del = iconButton(mainFrame, arrayName("cmdDel", i), "list-remove", QStringLiteral("-"), delTips[i]);
        auto *h = new QHBoxLayout;
        h->addWidget(add);
        h->addWidget(del);
        form->addLayout(h, 1 + i, 2);
        connect(add, &QToolButton::clicked, this, [this, i] { cmdAdd_Click(i); });
        connect(del, &QToolButton::clicked, this, [this, i] { cmdDel_Click(i); });
    }
    auto *selectSemaphore = browseButton(mainFrame, QStringLiteral("cmdSelectSemaphore"), QStringLiteral("Выбрать файл флага"));
    form->addWidget(selectSemaphore, 3, 2);
    form->setColumnStretch(1, 1);
    v->addWidget(mainFrame);

    auto *baseFrame = new QGroupBox(QStringLiteral("Файл Конфигурации Эхопроцессора"), page);
    auto *bh = new QHBoxLayout(baseFrame);
    m_basePath = lineEdit(baseFrame, "txtBasePath");
    m_basePath->setAccessibleName(QStringLiteral("Файл Конфигурации Эхопроцессора"));
    auto *selectBase = browseButton(baseFrame, QStringLiteral("cmdSelectBase"), QStringLiteral("Выбрать файл конфигурации"));
    bh->addWidget(m_basePath, 1);
    bh->addWidget(selectBase);
    v->addWidget(baseFrame);

    m_tosserFrame = new QGroupBox(QStringLiteral("Эхопроцессор/Тип Файла"), page);
    m_tosserLayout = new QVBoxLayout(m_tosserFrame);
    // Empty for now: the choices come from the echo reader, so fillTossers makes the buttons and
    // gives each its tosser number as the group id.
    m_tosserGroup = new QButtonGroup(this);
    v->addWidget(m_tosserFrame);
    v->addStretch();

    connect(m_names, &QComboBox::activated, this, &frmOptions::cboNames_Click);
    connect(m_akas, &QComboBox::activated, this, [this] { enableApply(); });
    connect(m_names, &QComboBox::editTextChanged, this, [this] { enableApply(); });
    connect(m_akas, &QComboBox::editTextChanged, this, [this] { enableApply(); });
    for (QLineEdit *e : {m_mainAddress, m_semaphore, m_basePath})
        connect(e, &QLineEdit::textChanged, this, [this] { enableApply(); });
    connect(selectSemaphore, &QPushButton::clicked, this, &frmOptions::cmdSelectSemaphore_Click);
    // Tab follows the rows: each field, then the buttons beside it.
    QWidget *chain[] = {m_mainAddress, m_names, mainFrame->findChild<QWidget *>(QStringLiteral("cmdAdd(0)")),
                        mainFrame->findChild<QWidget *>(QStringLiteral("cmdDel(0)")), m_akas,
                        mainFrame->findChild<QWidget *>(QStringLiteral("cmdAdd(1)")), mainFrame->findChild<QWidget *>(QStringLiteral("cmdDel(1)")),
                        m_semaphore, selectSemaphore, m_basePath, selectBase};
    // Links each control to the one before it. The radio buttons of the tossers are not in the
    // chain; they are made later and hook themselves in behind cmdSelectBase.
    for (std::size_t k = 1; k < std::size(chain); ++k)
        QWidget::setTabOrder(chain[k - 1], chain[k]);
    connect(selectBase, &QPushButton::clicked, this, &frmOptions::cmdSelectBase_Click);
    return page;
}

QWidget *frmOptions::buildColours()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *view = new QGroupBox(QStringLiteral("Просмотр Сообщения"), page);
    auto *list = new QGroupBox(QStringLiteral("Список Сообщений"), page);
    list->setToolTip(QStringLiteral("Подсветка заголовков сообщений в дереве"));
    auto *viewGrid = new QGridLayout(view);
    auto *listGrid = new QGridLayout(list);
    int viewRow = 0, listRow = 0;
    for (const ColourButtonInfo &info : kColourButtons) {
        auto *b = new QPushButton(page);
        b->setObjectName(QString::fromLatin1(info.name));
        b->setFixedSize(40, 20);
        b->setAccessibleName(QString::fromUtf8(info.label));
        b->setToolTip(QString::fromUtf8(info.label));
        m_colourButtons[info.colour] = b;
        QGridLayout *g = info.list ? listGrid : viewGrid;
        // A reference, so that ++row counts in the frame the button goes to and the two frames
        // fill independently.
        int &row = info.list ? listRow : viewRow;
        g->addWidget(b, row, 0);
        g->addWidget(new QLabel(QString::fromUtf8(info.label), page), row, 1);
        ++row;
        const ShemeColour c = info.colour;
        connect(b, &QPushButton::clicked, this, [this, c] { colourButton_Click(c); });
    }
    listGrid->setRowStretch(listRow, 1);
    grid->addWidget(view, 0, 0, 2, 1);
    grid->addWidget(list, 0, 1);

    auto *shemeFrame = new QGroupBox(QStringLiteral("Цветовая схема"), page);
    auto *sh = new QHBoxLayout(shemeFrame);
    m_shemes = new QComboBox(shemeFrame);
    m_shemes->setObjectName(QStringLiteral("cboColorsSheme"));
    m_shemes->setAccessibleName(QStringLiteral("Цветовая схема"));
    auto *add = new QPushButton(QStringLiteral("&Add"), shemeFrame);
    add->setObjectName(QStringLiteral("cmdAddColor"));
    auto *del = new QPushButton(QStringLiteral("&Del"), shemeFrame);
    del->setObjectName(QStringLiteral("cmdDelColor"));
    sh->addWidget(m_shemes, 1);
    sh->addWidget(add);
    sh->addWidget(del);
    grid->addWidget(shemeFrame, 1, 1);

    auto *sampleFrame = new QGroupBox(QStringLiteral("Пример"), page);
    auto *sv = new QVBoxLayout(sampleFrame);
    m_sample = new ui::SafeTextEdit(sampleFrame);
    m_sample->setObjectName(QStringLiteral("rtfSample"));
    m_sample->setReadOnly(true);
    m_sample->setAccessibleName(QStringLiteral("Пример"));
    sv->addWidget(m_sample);
    grid->addWidget(sampleFrame, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);

    connect(m_shemes, &QComboBox::activated, this, &frmOptions::cboColorsSheme_Click);
    connect(add, &QPushButton::clicked, this, &frmOptions::cmdAddColor_Click);
    connect(del, &QPushButton::clicked, this, &frmOptions::cmdDelColor_Click);
    for (int c = 0; c < ShemeColourCount; ++c)
        setButtonColour(ShemeColour(c), m_colours[c]);
    return page;
}

QWidget *frmOptions::buildNetmail()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *caption = new QLabel(QStringLiteral("Пути к NetMail директориям:"), page);
    m_netmail = new QTreeWidget(page);
    m_netmail->setObjectName(QStringLiteral("lvNetmailDirs"));
    m_netmail->setToolTip(QStringLiteral("Пути к нетмейлу"));
    m_netmail->setAccessibleName(QStringLiteral("Пути к NetMail директориям"));
    m_netmail->setRootIsDecorated(false);
    m_netmail->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Путь")});
    m_netmail->setContextMenuPolicy(Qt::CustomContextMenu);
    caption->setBuddy(m_netmail);
    v->addWidget(caption);
    v->addWidget(m_netmail, 1);

    auto *h = new QHBoxLayout;
    auto *posFrame = new QGroupBox(QStringLiteral("Позиция в списке Эх"), page);
    auto *pv = new QVBoxLayout(posFrame);
    m_netmailTop = new QRadioButton(QStringLiteral("Вверху"), posFrame);
    m_netmailTop->setObjectName(QStringLiteral("optNetmailPosition(0)"));
    m_netmailBottom = new QRadioButton(QStringLiteral("Внизу"), posFrame);
    m_netmailBottom->setObjectName(QStringLiteral("optNetmailPosition(1)"));
    m_netmailBottom->setChecked(true);
    pv->addWidget(m_netmailTop);
    pv->addWidget(m_netmailBottom);
    h->addWidget(posFrame);

    auto *flagFrame = new QGroupBox(QStringLiteral("Флаги нового письма по умолчанию"), page);
    auto *fg = new QGridLayout(flagFrame);
    for (int i = 0; i < 6; ++i) {
        auto *c = new QCheckBox(QString::fromUtf8(kFlags[i].caption), flagFrame);
        c->setObjectName(arrayName("chkFlags", i));
        c->setToolTip(QString::fromUtf8(kFlags[i].tip));
        // The handler gets the same i, which also picks the bit in kFlagBits. Three boxes go to a
        // grid row: box 4 (Loc) stands in row 4 / 3 = 1, column 4 % 3 = 1.
        m_flags[i] = c;
        fg->addWidget(c, i / 3, i % 3);
        connect(c, &QCheckBox::toggled, this, [this, i] { chkFlags_Click(i); });
    }
    h->addWidget(flagFrame, 1);
    v->addLayout(h);

    connect(m_netmail, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        netmailMenu(m_netmail->viewport()->mapToGlobal(pos), false);
    });
    // The filter catches the menu key, so that the menu opens under the current row; a right click
    // comes through the signal above and opens it at the pointer.
    m_netmail->installEventFilter(this);
    for (QRadioButton *r : {m_netmailTop, m_netmailBottom})
        connect(r, &QRadioButton::toggled, this, [this] { enableApply(); });
    return page;
}

void frmOptions::netmailMenu(const QPoint &global, bool byKey)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuNetmail"));
    QAction *add = menu.addAction(QStringLiteral("&Добавить"));
    QAction *edit = menu.addAction(QStringLiteral("&Изменить"));
    edit->setEnabled(false);
    QAction *del = menu.addAction(QStringLiteral("&Удалить"));
    // Opened by a key, it opens on its first entry, which a screen reader reads.
    if (byKey)
        menu.setActiveAction(add);
    ui::ReturnFocusOnEscape(&menu);
    QAction *chosen = menu.exec(global);
    if (chosen == add)
        mnuNetmailAdd_Click();
    else if (chosen == del)
        mnuNetmailDel_Click();
}

// The menu key or Shift+F10 on the folder list: its menu under the current row.
void frmOptions::netmailMenuByKey()
{
    // Without a current row the menu opens at the top left corner of the list.
    QPoint at(0, 0);
    if (const QTreeWidgetItem *item = m_netmail->currentItem()) {
        // Scrolled into view first, since the rectangle of a row outside the view would put the
        // menu away from the list.
        m_netmail->scrollToItem(item);
        const QRect r = m_netmail->visualItemRect(item);
        // The rectangle is in viewport coordinates, hence the mapping through the viewport below.
        // A row at left 0 with top 20 and height 20 has its bottom at 39, which puts the menu at
        // (20, 40): just under the row and indented by its height.
        at = QPoint(r.left() + r.height(), r.bottom() + 1);
    }
    netmailMenu(m_netmail->viewport()->mapToGlobal(at), true);
}

QWidget *frmOptions::buildReplacements()
{
    auto *page = new QWidget;
    auto *h = new QHBoxLayout(page);
    // The two columns hold the replacements while the window is open: collect reads them back from
    // here, and cmdDelSymbol_Click passes a row's place, counted from 1, as its stored index.
    m_replacements = new QTreeWidget(page);
    m_replacements->setObjectName(QStringLiteral("lstReplacments"));
    m_replacements->setRootIsDecorated(false);
    m_replacements->setHeaderLabels({QStringLiteral("Заменяемый символ"), QStringLiteral("Заменяющий символ")});
    m_replacements->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_replacements->setAccessibleName(QStringLiteral("Замены символов"));
    h->addWidget(m_replacements, 1);
    auto *v = new QVBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Добавить"), page);
    add->setObjectName(QStringLiteral("cmdAddSymbol"));
    auto *edit = new QPushButton(QStringLiteral("&Изменить"), page);
    edit->setObjectName(QStringLiteral("cmdEditSymbol"));
    auto *del = new QPushButton(QStringLiteral("&Удалить"), page);
    del->setObjectName(QStringLiteral("cmdDelSymbol"));
    v->addWidget(add);
    v->addWidget(edit);
    v->addWidget(del);
    v->addStretch();
    h->addLayout(v);
    connect(add, &QPushButton::clicked, this, &frmOptions::cmdAddSymbol_Click);
    connect(edit, &QPushButton::clicked, this, &frmOptions::cmdEditSymbol_Click);
    connect(del, &QPushButton::clicked, this, &frmOptions::cmdDelSymbol_Click);
    return page;
}

QWidget *frmOptions::buildFonts()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *frame = new QGroupBox(QStringLiteral("Шрифты"), page);
    auto *g = new QGridLayout(frame);
    for (int i = 0; i < FontCount; ++i) {
        auto *caption = new QLabel(QString::fromUtf8(kFontRows[i].caption), frame);
        auto *label = new QLabel(frame);
        label->setObjectName(QString::fromLatin1(kFontRows[i].label));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(260);
        // The label reads the font it shows; the caption beside it labels it.
        caption->setBuddy(label);
        m_fontLabels[i] = label;
        auto *choose = browseButton(frame, arrayName("cmdSelectFont", i), QStringLiteral("Выбор шрифта"));
        // Named after the font it sets, as the caption beside it reads.
        QString what = caption->text();
        // Drops the colon and then lowers the first letter: "В списке эх:" gives the name "Выбор
        // шрифта в списке эх".
        what.chop(1);
        what[0] = what.at(0).toLower();
        choose->setAccessibleName(QStringLiteral("Выбор шрифта ") + what);
        g->addWidget(caption, i, 0);
        g->addWidget(label, i, 1);
        g->addWidget(choose, i, 2);
        connect(choose, &QPushButton::clicked, this, [this, i] { cmdSelectFont_Click(i); });
    }
    g->setColumnStretch(1, 1);
    v->addWidget(frame);
    v->addStretch();
    return page;
}

QWidget *frmOptions::buildNp()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    m_npPrefix = lineEdit(page, "txtNpPrefix");
    m_stopped = lineEdit(page, "txtStopped");
    m_uptime = lineEdit(page, "txtUptime");
    m_notLoading = lineEdit(page, "txtNotLoading");
    form->addRow(QStringLiteral("Np Prefix:"), m_npPrefix);
    form->addRow(QStringLiteral("Stoped String:"), m_stopped);
    form->addRow(QStringLiteral("Uptime String:"), m_uptime);
    form->addRow(QStringLiteral("Winamp Not Loaded String:"), m_notLoading);
    m_npEnabled = new QCheckBox(QStringLiteral("Разрешить NP"), page);
    m_npEnabled->setObjectName(QStringLiteral("chkNpEnabled"));
    m_uptimeEnabled = new QCheckBox(QStringLiteral("Разрешить Uptime"), page);
    m_uptimeEnabled->setObjectName(QStringLiteral("chkUptimeEnabled"));
    form->addRow(m_npEnabled);
    form->addRow(m_uptimeEnabled);
    m_example = lineEdit(page, "txtExample");
    m_example->setReadOnly(true);
    form->addRow(QStringLiteral("Пример:"), m_example);
    for (QLineEdit *e : {m_npPrefix, m_stopped, m_uptime, m_notLoading})
        connect(e, &QLineEdit::textChanged, this, [this, e] { npText_Change(e); });
    for (QCheckBox *c : {m_npEnabled, m_uptimeEnabled})
        connect(c, &QCheckBox::toggled, this, [this] { enableApply(); });
    return page;
}

QWidget *frmOptions::buildProcess()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    m_extProcess = new QCheckBox(QStringLiteral("&Запуск внешнего процесса при выходе программы."), page);
    m_extProcess->setObjectName(QStringLiteral("chkExtProcess"));
    v->addWidget(m_extProcess);
    auto *h = new QHBoxLayout;
    m_extProcessPath = lineEdit(page, "txtExtProcess");
    m_extProcessPath->setAccessibleName(QStringLiteral("Внешний процесс"));
    auto *select = browseButton(page, QStringLiteral("cmdSelectProcess(0)"), QStringLiteral("Выбрать программу"));
    h->addWidget(m_extProcessPath, 1);
    h->addWidget(select);
    v->addLayout(h);
    auto *paramsLabel = new QLabel(QStringLiteral("Параметры запуска:"), page);
    m_extProcessParams = lineEdit(page, "txtExtProcessParams");
    paramsLabel->setBuddy(m_extProcessParams);
    v->addWidget(paramsLabel);
    v->addWidget(m_extProcessParams);
    auto *when = new QGroupBox(QStringLiteral("Запуск"), page);
    auto *wv = new QVBoxLayout(when);
    m_startAlways = new QRadioButton(QStringLiteral("Всегда"), when);
    m_startAlways->setObjectName(QStringLiteral("optStartupType(0)"));
    m_startOnChange = new QRadioButton(QStringLiteral("При изменениях в базе"), when);
    m_startOnChange->setObjectName(QStringLiteral("optStartupType(1)"));
    m_startOnChange->setChecked(true);
    wv->addWidget(m_startAlways);
    wv->addWidget(m_startOnChange);
    v->addWidget(when);
    v->addStretch();
    connect(m_extProcess, &QCheckBox::toggled, this, &frmOptions::chkExtProcess_Click);
    connect(select, &QPushButton::clicked, this, [this] {
        // These variables of modCommonDialog are shared and may still hold another caller's
        // values, so title, filter, index and flags are set together before the dialog opens.
        modCommonDialog::OpenDialogTitle = QStringLiteral("Выберете скрипт или приложение...");
        modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
        modCommonDialog::DialogFilterIndex = 1;
        modCommonDialog::DialogFlags = 4;
        const QString chosen = modCommonDialog::ShowOpenDialog(m_extProcessPath->text());
        if (chosen.isEmpty())
            return;
        m_extProcessPath->setText(chosen);
        enableApply();
    });
    for (QLineEdit *e : {m_extProcessPath, m_extProcessParams})
        connect(e, &QLineEdit::textChanged, this, [this] { enableApply(); });
    for (QRadioButton *r : {m_startAlways, m_startOnChange})
        connect(r, &QRadioButton::toggled, this, [this] { enableApply(); });
    return page;
}

QWidget *frmOptions::buildHotKeys()
{
    auto *page = new QWidget;
    // Mouse moves without a pressed button are reported only with tracking on. The event filter
    // needs them on the page and on the frame to take back the forbidden cursor that a refused
    // drop sets.
    page->setMouseTracking(true);
    page->installEventFilter(this);
    m_hotKeysPage = page;
    auto *v = new QVBoxLayout(page);
    auto *frame = new QGroupBox(page);
    frame->setObjectName(QStringLiteral("fraHotkeys"));
    frame->setMouseTracking(true);
    frame->installEventFilter(this);
    auto *fv = new QVBoxLayout(frame);

    auto *top = new QHBoxLayout;
    m_hotKeyBox = new QComboBox(frame);
    m_hotKeyBox->setObjectName(QStringLiteral("cboHotKey"));
    m_hotKeyBox->setToolTip(QStringLiteral("Выберете сочетание и перетащите его в соседнюю область."));
    m_hotKeyBox->setAccessibleName(QStringLiteral("Сочетание клавиш"));
    for (int d = 0; d <= 9; ++d)
        m_hotKeyBox->addItem(QStringLiteral("Ctrl + ") + QString::number(d));
    m_hotKeyBox->setCurrentIndex(-1);
    m_hotKeyBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_hotKeyBox->setMinimumContentsLength(9);
    m_dragKey = lineEdit(frame, "txtDragHKey");
    m_dragKey->setReadOnly(true);
    ui::AnnounceReadOnly(m_dragKey);
    m_dragKey->setAlignment(Qt::AlignCenter);
    // Stands here until a combination is chosen. fraKeyActions_DragDrop refuses a text that
    // contains "drag", so the placeholder cannot become a hot key.
    m_dragKey->setText(QStringLiteral("Drag"));
    m_dragKey->setToolTip(QStringLiteral("Перетащите сочетание клавиш в соседнюю область."));
    m_dragKey->setAccessibleName(m_dragKey->toolTip());
    m_dragKey->installEventFilter(this);
    auto *arrow = new QLabel(QStringLiteral("<--"), frame);
    top->addWidget(m_hotKeyBox);
    top->addWidget(m_dragKey);
    top->addWidget(arrow);
    fv->addLayout(top);

    m_keyActions = new QGroupBox(frame);
    m_keyActions->setObjectName(QStringLiteral("fraKeyActions"));
    m_keyActions->setToolTip(QStringLiteral("Перетащите сюда сочетание клавиш для исспользования в редакторе."));
    m_keyActions->setAccessibleName(QStringLiteral("Горячие клавиши"));
    m_keyActions->setAcceptDrops(true);
    // The keyboard's drop target: Tab reaches it after the drag box, Enter or
    // Space there drops the chosen combination, as a drop with the mouse does.
    m_keyActions->setFocusPolicy(Qt::StrongFocus);
    m_keyActions->installEventFilter(this);
    m_keyActions->setMinimumHeight(190);
    m_keyActionsLayout = new QGridLayout(m_keyActions);
    m_keyActionsLayout->setAlignment(Qt::AlignTop);
    fv->addWidget(m_keyActions, 1);
    auto *hint = new QLabel(QStringLiteral("Подсказка: для удаления сочетания кликните правой кнопрой мыши на сочетании."), frame);
    hint->setWordWrap(true);
    fv->addWidget(hint);
    v->addWidget(frame);

    QWidget::setTabOrder(m_dragKey, m_keyActions);
    // Row 0 is made here and stays for the life of the window, hidden while there is no hot key.
    // Its text box can therefore be read in fraKeyActions_DragDrop even when m_hotKeyCount is 0.
    ensureHotKeyRow(0);
    m_actionLabels[0]->setText(kNoHotKey);
    m_actionLabels[0]->hide();
    m_actionTexts[0]->hide();

    connect(m_hotKeyBox, &QComboBox::activated, this, [this](int index) { m_dragKey->setText(m_hotKeyBox->itemText(index)); });
    return page;
}

QWidget *frmOptions::buildTemplate()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    // A generic lambda, since kTop and kBottom are arrays of different length and so of different
    // types.
    auto makeFrame = [&](const QString &title, const auto &rows) {
        auto *frame = new QGroupBox(title, page);
        auto *form = new QFormLayout(frame);
        for (const TemplateInfo &t : rows) {
            auto *e = lineEdit(frame, t.name);
            if (t.maxLength > 0)
                e->setMaxLength(t.maxLength);
            m_templates[t.index] = e;
            form->addRow(QString::fromUtf8(t.caption), e);
            connect(e, &QLineEdit::textChanged, this, [this] { enableApply(); });
        }
        v->addWidget(frame);
    };
    makeFrame(QStringLiteral("Верх"), kTop);
    makeFrame(QStringLiteral("Низ"), kBottom);
    v->addStretch();
    return page;
}

// --- load and save ----------------------------------------------------------

QString frmOptions::SampleText()
{
    // One line for each colour that Preview passes, the background aside: main text, a quote with
    // XX>>, another quote, a --- line, a line with three dots and the origin. The kinds are told
    // apart by how a line begins, so the beginnings must stay.
    return QStringLiteral("Основной текст\r\nXX>>Цитаты автора\r\nZZ>>>Цитирование автора \r\n--- Тирлайн\r\n... Таглайн\r\n"
                          " * Origin: Нету тут его (xx:xxxx/xx)");
}

// Puts the window into its opening state: sized, centred, on the first page, filled from the
// store, with Apply disabled. It runs from the constructor and again after an import, so each step
// has to work on controls that are already filled.
void frmOptions::Form_Load()
{
    modCommonDialog::DialogOwner = this;
    adjustSize();
    if (const QScreen *s = screen()) {
        const QRect r = s->availableGeometry();
        // Centred in the screen area that panels leave free: an 800 by 600 window on an area of
        // 1920 by 1040 at (0, 0) goes to (560, 220). adjustSize comes before, as the result
        // depends on the size.
        move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
    }
    m_tabs->setCurrentIndex(0);
    // Called directly as well: when tab 0 is current already, setCurrentIndex reports no change
    // and the page would not be turned.
    opTabStrip_Click(0);
    ReadSettings();
    m_apply->setEnabled(false);
}

void frmOptions::reportFailure(const QString &location, qint32 number, const QString &description)
{
    modErrors::ReportError(number, description.isEmpty() ? VbError::standardDescription(number) : description, location);
}

void frmOptions::ReadSettings()
{
    if (frmStart *splash = frmStart::openForm())
        splash->UnloadMe();
    // The preview keeps Windows line ends in its text as the viewer's box does.
    m_sample->setPlainText(SampleText());
    QList<LoadProblem> problems;
    // m_colours goes in as the colours to keep when no scheme has the stored default index; in
    // that case a re-read leaves the buttons as they are.
    const OptionsData d = OptionsModel::Read(&problems, m_colours);
    // Filling the controls raises their change signals. Without this flag npText_Change,
    // chkExtProcess_Click and optTosser_Click would write the values just read straight back to
    // the store, and Apply would be enabled with nothing changed.
    m_loading = true;
    apply(d);
    m_loading = false;
    for (const LoadProblem &p : problems)
        modErrors::ReportError(p.number, p.description, QStringLiteral("frmOptions::ReadSettings"),
                               p.section + QLatin1Char('\\') + p.key);
}

void frmOptions::apply(const OptionsData &d)
{
    m_import->setVisible(d.importShown);

    // The text comes last, because clearing, adding and selecting change what the box shows. It is
    // a value of its own and need not be one of the entries. The stored index goes along as item
    // data, which cmdDel_Click needs.
    auto fillEntries = [](QComboBox *box, const QList<StoredEntry> &entries, const QString &text) {
        box->clear();
        for (const StoredEntry &e : entries)
            box->addItem(e.text, e.stored);
        box->setCurrentIndex(entries.isEmpty() ? -1 : 0);
        box->setEditText(text);
    };
    fillEntries(m_names, d.names, d.nameText);
    m_mainAddress->setText(d.mainAddress);
    fillEntries(m_akas, d.akas, d.akaText);
    m_semaphore->setText(d.semaphore);

    m_shemes->clear();
    // The records and the box entries share one index, so both are refilled together, and an add
    // or delete later on must touch both.
    m_shemeRecords = d.schemes;
    for (const NamedSheme &s : d.schemes)
        m_shemes->addItem(s.name);
    for (int c = 0; c < ShemeColourCount; ++c)
        setButtonColour(ShemeColour(c), d.buttons[c]);
    // Set in any case: the first item added to an empty combo box becomes current by itself, and
    // -1 has to undo that. With a scheme chosen, SetColors then replaces the button colours set
    // above with the scheme's.
    m_shemes->setCurrentIndex(d.shemeIndex);
    if (d.shemeIndex >= 0)
        SetColors(d.shemeIndex);

    m_replacements->clear();
    for (const Replacement &r : d.replacements)
        new QTreeWidgetItem(m_replacements, {r.what, r.with});

    m_basePath->setText(d.cfgMsgBase);
    fillTossers(d.tosserId);

    m_netmail->clear();
    for (const NetmailRow &row : d.netmail) {
        auto *item = new QTreeWidgetItem(m_netmail, {row.name, row.dir});
        item->setData(0, kStoredRole, row.stored);
    }
    (d.netmailTop ? m_netmailTop : m_netmailBottom)->setChecked(true);
    // A re-read starts from cleared boxes, so the word holds exactly the ticked ones.
    for (QCheckBox *c : m_flags)
        c->setChecked(false);
    // Unticking clears bits through chkFlags_Click only for boxes that were ticked, so the word is
    // zeroed outright before CheckedFlags builds it up from the stored one.
    m_flagWord = 0;
    CheckedFlags(d.netmailFlags);

    for (int i = 0; i < FontCount; ++i)
        m_fontLabels[i]->setText(d.fonts[i]);
    for (QLabel *l : m_fontLabels)
        SetFontAttr(l);

    // Needed although SetColors previews too: that runs only when a scheme is chosen.
    Preview();

    m_npPrefix->setText(d.npPrefix);
    m_stopped->setText(d.stopped);
    m_uptime->setText(d.uptime);
    m_notLoading->setText(d.notLoading);
    m_npEnabled->setChecked(d.npEnabled);
    m_uptimeEnabled->setChecked(d.uptimeEnabled);
    m_example->setText(SettingsHooks::getNP ? SettingsHooks::getNP() : QString());

    m_extProcessPath->setText(d.extProcess);
    m_extProcessParams->setText(d.extProcessParams);
    const bool wasTicked = m_extProcess->isChecked();
    m_extProcess->setChecked(d.allowExternal);
    if (d.allowExternal != wasTicked)
        chkExtProcess_Click(); // the box's click, as a change of its value raises it
    (d.startUpType == 0 ? m_startAlways : m_startOnChange)->setChecked(true);

    if (d.hotKeysStored) {
        for (int i = 0; i < d.hotKeys.size(); ++i)
            setHotKeyRow(i, d.hotKeys[i].key, d.hotKeys[i].action);
        // Rows past the stored ones go: the rows in use are always the last ones made.
        while (m_actionLabels.size() > std::max<qsizetype>(1, d.hotKeys.size()))
            destroyHotKeyRow();
        // From here on rows 0 to m_hotKeyCount - 1 are the hot keys. Seven rows made before and
        // three stored keys leave three rows; with no stored key row 0 still stays, as other
        // methods read it.
        m_hotKeyCount = int(d.hotKeys.size());
    }

    for (int i = 0; i < TemplateCount; ++i) {
        // The limit is for typing: a longer stored text is shown and kept whole.
        if (const int limit = templateLimit(i); limit > 0)
            m_templates[i]->setMaxLength(std::max(limit, int(d.templates[i].size())));
        // Comes after the limit, because a line edit cuts its text to the limit in force. A stored
        // TirLine of 80 characters raises its limit from 73 to 80, while one of 20 keeps 73.
        m_templates[i]->setText(d.templates[i]);
    }
}

void frmOptions::fillTossers(qint32 tosserId)
{
    // The place in this list is the tosser number. A count of 3 gives four names, 0 to 3. If there
    // is no reader or a call fails, the error is reported and the names read so far are used.
    QStringList names;
    try {
        const com::Object &reader = modCommon::EchoReader;
        if (!reader)
            throw VbError(VbErr::ObjectNotSet);
        names << com::Call(reader, QStringLiteral("TosserName"), {0}).toString();
        const int count = std::min(com::Get(reader, QStringLiteral("TosserCount")).toInt(), kMaxTossers);
        for (int i = 1; i <= count; ++i)
            names << com::Call(reader, QStringLiteral("TosserName"), {i}).toString();
    } catch (const VbError &e) {
        modErrors::ReportError(e.number, e.description, QStringLiteral("frmOptions::ReadSettings"));
    }
    for (int i = 0; i < names.size(); ++i) {
        // Buttons are made once and used again on a re-read; surplus ones are hidden further down,
        // not deleted. In m_tossers and in the group the tosser number thus stays the index.
        if (i >= m_tossers.size()) {
            auto *r = new QRadioButton(m_tosserFrame);
            r->setObjectName(arrayName("optTosser", i));
            m_tosserGroup->addButton(r, i);
            m_tosserLayout->addWidget(r);
            // In the tab order after the controls above it, before the buttons below the pages.
            QWidget::setTabOrder(m_tossers.isEmpty() ? findChild<QWidget *>(QStringLiteral("cmdSelectBase")) : m_tossers.last(), r);
            m_tossers << r;
            // Choosing another button also untoggles the old one; that signal must not be taken
            // for a choice.
            connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
                if (on)
                    optTosser_Click(i);
            });
        }
        m_tossers[i]->setText(names[i]);
        m_tossers[i]->show();
    }
    for (int i = int(names.size()); i < m_tossers.size(); ++i)
        m_tossers[i]->hide();
    if (tosserId >= 0 && tosserId < names.size()) {
        m_tossers[tosserId]->setChecked(true);
        optTosser_Click(tosserId);
    } else if (QAbstractButton *checked = m_tosserGroup->checkedButton()) {
        // Reached when the number fits no name. An exclusive button group refuses to untick its
        // checked button, so the rule is lifted for a moment.
        m_tosserGroup->setExclusive(false);
        checked->setChecked(false);
        m_tosserGroup->setExclusive(true);
    }
}

// The reverse of apply: reads the controls back into OptionsData and changes nothing in the
// window. Scheme records, button colours and the flag word come from members, because the controls
// show them only in part or in another form.
OptionsData frmOptions::collect() const
{
    OptionsData d;
    auto entries = [](const QComboBox *box) {
        QList<StoredEntry> out;
        for (int i = 0; i < box->count(); ++i)
            out.append({box->itemText(i), box->itemData(i).toInt()});
        return out;
    };
    // isHidden tells what apply set with setVisible; isVisible would also depend on whether the
    // window itself is shown.
    d.importShown = !m_import->isHidden();
    d.names = entries(m_names);
    d.nameText = m_names->currentText();
    d.mainAddress = m_mainAddress->text();
    d.akas = entries(m_akas);
    d.akaText = m_akas->currentText();
    d.semaphore = m_semaphore->text();

    d.schemes = m_shemeRecords;
    d.shemeIndex = m_shemes->currentIndex();
    d.buttons = m_colours;

    for (int i = 0; i < m_replacements->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_replacements->topLevelItem(i);
        d.replacements.append({item->text(0), item->text(1)});
    }

    d.cfgMsgBase = m_basePath->text();
    // This is -1 when no button is ticked. OptionsModel::Save does not write the tosser;
    // optTosser_Click does that at the choice.
    d.tosserId = m_tosserGroup->checkedId();
    for (int i = 0; i < m_netmail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_netmail->topLevelItem(i);
        d.netmail.append({item->text(0), item->text(1), item->data(0, kStoredRole).toInt()});
    }
    d.netmailTop = m_netmailTop->isChecked();
    d.netmailFlags = m_flagWord;

    for (int i = 0; i < FontCount; ++i)
        d.fonts[i] = m_fontLabels[i]->text();

    d.npPrefix = m_npPrefix->text();
    d.stopped = m_stopped->text();
    d.uptime = m_uptime->text();
    d.notLoading = m_notLoading->text();
    d.npEnabled = m_npEnabled->isChecked();
    d.uptimeEnabled = m_uptimeEnabled->isChecked();

    d.extProcess = m_extProcessPath->text();
    d.extProcessParams = m_extProcessParams->text();
    d.allowExternal = m_extProcess->isChecked();
    // There are two states only: apply ticks the second button for any number but 0, so a stored
    // 5, say, comes back from here as 1.
    d.startUpType = m_startAlways->isChecked() ? 0 : 1;

    d.hotKeysStored = m_hotKeyCount > 0;
    // Counted by m_hotKeyCount and not by the rows, as row 0 exists even without a hot key.
    for (int i = 0; i < m_hotKeyCount; ++i)
        d.hotKeys.append({m_actionLabels[i]->text(), m_actionTexts[i]->text()});

    for (int i = 0; i < TemplateCount; ++i)
        d.templates[i] = m_templates[i]->text();
    return d;
}

void frmOptions::SaveSettings()
{
    OptionsData d = collect();
    // Save takes the data by reference, and what it leaves there is copied back below. A netmail
    // row added in the window has the tag -1; without its new number a later delete would take it
    // for unsaved and leave it in the store.
    OptionsModel::Save(d);
    m_shemeRecords = d.schemes;
    // Saved entries are stored now: a later delete removes them from the store at once.
    for (auto [box, entries] : {std::pair{m_names, &d.names}, std::pair{m_akas, &d.akas}})
        for (int i = 0; i < box->count() && i < entries->size(); ++i)
            box->setItemData(i, (*entries)[i].stored);
    for (int i = 0; i < m_netmail->topLevelItemCount() && i < d.netmail.size(); ++i)
        m_netmail->topLevelItem(i)->setData(0, kStoredRole, d.netmail[i].stored);
    m_apply->setEnabled(false);
}

void frmOptions::enableApply()
{
    if (!m_loading)
        m_apply->setEnabled(true);
}

// --- buttons ----------------------------------------------------------------

void frmOptions::cmdOK_Click()
{
    // Saving comes first: accept leads to done, which drops the extra hot key rows and sets their
    // count to 0, and collect would then find no hot keys.
    SaveSettings();
    accept();
}

void frmOptions::cmdApply_Click() { SaveSettings(); }

// Drops what was not saved. Values that their controls wrote at once, such as the tosser or a
// deleted name, stay as they are in the store.
void frmOptions::cmdCancel_Click() { reject(); }

// accept and reject both end here, so the extra hot key rows are cleared on either way out.
void frmOptions::done(int result)
{
    destroyExtraHotKeyRows();
    QDialog::done(result);
}

void frmOptions::opTabStrip_Click(int index)
{
    if (index < 0 || index >= m_pages->count())
        return;
    ui::TurnPage(m_pages, index);
}

void frmOptions::cmdImportConfig_Click()
{
    modCommonDialog::OpenDialogTitle = QStringLiteral("Import GoldED Configuration...");
    modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|Config Files(*.cfg)|*.cfg|Ini Files(*.ini)|*.ini|");
    modCommonDialog::DialogFilterIndex = 2;
    modCommonDialog::DialogFlags = 4;
    const QString path = modCommonDialog::ShowOpenDialog(QString());
    if (path.isEmpty())
        return;
    modCommon::ImportCfg(path);
    // Fills the window from the store again, so text that was typed but not saved is replaced.
    // Form_Load ends with Apply disabled, hence the line after it.
    Form_Load();
    m_apply->setEnabled(true);
}

// --- page 1 -----------------------------------------------------------------

void frmOptions::optTosser_Click(int index)
{
    // Written at once on a choice of the user; not by the load.
    if (!m_loading)
        Settings::Save(Settings::TosserId, QString::number(index));
    enableApply();
}

void frmOptions::cmdSelectBase_Click()
{
    modCommonDialog::OpenDialogTitle = QStringLiteral("Select MsgBase Configuration...");
    modCommonDialog::DialogFilter = QStringLiteral(
        "All Files (*.*)|*.*|Config Files(*.cfg)|*.cfg|Areas Files(*.bbs)|*.bbs|Configure Files(*.conf)|*.conf|Ini Files(*.ini)|*.ini|");
    modCommonDialog::DialogFilterIndex = 1;
    modCommonDialog::DialogFlags = 4;
    const QString chosen = modCommonDialog::ShowOpenDialog(m_basePath->text());
    if (chosen.isEmpty())
        return;
    m_basePath->setText(chosen);
    enableApply();
    // -1 means no guess and leaves the tosser choice alone. It stands when there is no reader or
    // the call throws. A number without a shown button is passed over as well, which includes
    // buttons that fillTossers has hidden.
    int kind = -1;
    try {
        if (modCommon::EchoReader)
            kind = com::Call(modCommon::EchoReader, QStringLiteral("TosserHeuristicAnalyzer"), {chosen}).toInt();
    } catch (const VbError &) {
        kind = -1;
    }
    if (kind >= 0 && kind < m_tossers.size() && m_tossers[kind]->isVisibleTo(this)) {
        m_tossers[kind]->setChecked(true);
        optTosser_Click(kind); // the option's click, as choosing it raises it
    }
}

void frmOptions::cmdSelectSemaphore_Click()
{
    modCommonDialog::SaveDialogTitle = QStringLiteral("Создание флага нового письма...");
    modCommonDialog::DialogFilter = QStringLiteral("All Files (*.*)|*.*|");
    modCommonDialog::DialogFilterIndex = 1;
    modCommonDialog::DialogFlags = 4;
    const QString chosen = modCommonDialog::ShowSaveDialog(m_semaphore->text());
    if (chosen.isEmpty())
        return;
    m_semaphore->setText(chosen);
    enableApply();
}

// Finds the entry whose text stands in the edit field, or gives -1. The current index is not
// enough, since typing changes the text and can leave the index behind. When two entries read
// alike the current one wins; failing that, the first exact match with the same case counts.
int frmOptions::selectedListEntry(QComboBox *box) const
{
    const int current = box->currentIndex();
    if (current >= 0 && box->itemText(current) == box->currentText())
        return current;
    return box->findText(box->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void frmOptions::cmdAdd_Click(int index)
{
    QComboBox *box = index == 0 ? m_names : m_akas;
    const QString prompt = index == 0 ? QStringLiteral("Введите дополнительное имя") : QStringLiteral("Введите дополнительное AkA");
    const QString text = ui::InputBox(prompt, ui::appTitle(), QString(), this);
    if (text.isEmpty())
        return;
    // Adding to an empty combo box makes the new entry current and puts it into the edit field, so
    // the typed text is kept and put back. The -1 marks the entry as not stored; it reaches the
    // store with a later save.
    const QString typed = box->currentText();
    box->addItem(text, -1);
    box->setEditText(typed);
    enableApply();
}

void frmOptions::cmdDel_Click(int index)
{
    QComboBox *box = index == 0 ? m_names : m_akas;
    const int entry = selectedListEntry(box);
    if (entry >= 0) {
        const int stored = box->itemData(entry).toInt();
        box->removeItem(entry);
        // A stored entry leaves the store at once and the store closes the gap, so the numbers
        // kept here must follow. With entries stored as 0, 1 and 2, deleting 1 turns the 2 into 1;
        // an entry with -1 is below any stored number and stays.
        if (stored >= 0) {
            if (index == 0)
                OptionsModel::RemoveName(stored);
            else
                OptionsModel::RemoveAka(stored);
            for (int i = 0; i < box->count(); ++i)
                if (const int s = box->itemData(i).toInt(); s > stored)
                    box->setItemData(i, s - 1);
        }
    }
    enableApply();
}

void frmOptions::cboNames_Click(int index)
{
    // The chosen entry becomes the main name: it changes place with entry 0.
    if (index > 0 && index < m_names->count()) {
        // Text and stored index move together, so that a delete before the next save still finds
        // the right stored entry. From A, B, C the choice of C gives C, B, A. Nothing is written
        // to the store here.
        const QString firstText = m_names->itemText(0);
        const QVariant firstData = m_names->itemData(0);
        m_names->setItemText(0, m_names->itemText(index));
        m_names->setItemData(0, m_names->itemData(index));
        m_names->setItemText(index, firstText);
        m_names->setItemData(index, firstData);
    }
    if (m_names->count() > 0) {
        m_names->setCurrentIndex(0);
        m_names->setEditText(m_names->itemText(0));
    }
    enableApply();
}

// --- page 2 -----------------------------------------------------------------

void frmOptions::setButtonColour(ShemeColour which, qint32 colour)
{
    m_colours[which] = colour;
    if (QPushButton *b = m_colourButtons[which]) {
        const QColor c = VbColor::toQColor(colour);
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid palette(dark); }").arg(c.name()));
        // The colour is seen only: a reader is told it.
        b->setAccessibleDescription(ColourWords(c));
    }
}

void frmOptions::FillColors(int index)
{
    if (index < 0 || index >= m_shemeRecords.size()) {
        reportFailure(QStringLiteral("frmOptions::FillColors"), VbErr::SubscriptOutOfRange, QString());
        return;
    }
    m_shemeRecords[index].colours = m_colours;
}

void frmOptions::SetColors(int index)
{
    if (index < 0 || index >= m_shemeRecords.size()) {
        reportFailure(QStringLiteral("frmOptions::SetColors"), VbErr::SubscriptOutOfRange, QString());
        return;
    }
    for (int c = 0; c < ShemeColourCount; ++c)
        setButtonColour(ShemeColour(c), m_shemeRecords[index].colours[c]);
    Preview();
}

void frmOptions::cboColorsSheme_Click(int index)
{
    if (index >= 0)
        SetColors(index);
    enableApply();
}

void frmOptions::cmdAddColor_Click()
{
    const QString name = ui::InputBox(QStringLiteral("Введите название темы"), ui::appTitle(), QString(), this);
    if (name.isEmpty())
        return;
    for (const NamedSheme &s : m_shemeRecords) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            ui::MsgBox(QStringLiteral("Тема уже существует!"), ui::vbInformation, ui::appTitle(), this);
            return;
        }
    }
    // The first item of an empty combo box becomes current by itself, so the old selection, -1 in
    // that case, is put back. The colours on the buttons are copied into the new record; the
    // scheme in use does not change.
    const int current = m_shemes->currentIndex();
    m_shemeRecords.append({name, m_colours});
    m_shemes->addItem(name);
    m_shemes->setCurrentIndex(current);
    enableApply();
}

void frmOptions::cmdDelColor_Click()
{
    const int index = m_shemes->currentIndex();
    if (index >= 0) {
        // Box and records drop the same index and so stay in step; RemoveSheme changes the store
        // at once. Removing the current item makes a neighbour current whose colours the buttons
        // do not show, so the selection is cleared and the buttons keep their colours.
        m_shemes->removeItem(index);
        m_shemeRecords.removeAt(index);
        OptionsModel::RemoveSheme(index);
        m_shemes->setCurrentIndex(-1);
    }
    enableApply();
}

void frmOptions::colourButton_Click(ShemeColour which)
{
    qint32 start = m_colours[which];
    const qint32 chosen = modCommonDialog::ShowColorDialog(start);
    if (chosen == -1)
        return;
    setButtonColour(which, chosen);
    enableApply();
    // These three belong to the message list and are not among the colours Preview passes on, so
    // the sample would not change.
    if (which != Moderator && which != Rules && which != MyMsgs)
        Preview();
}

void frmOptions::Preview()
{
    if (!SettingsHooks::HighlightLines)
        return;
    // The hook takes the colours by position, so this order must match its description and not the
    // enum. Tagline stands in the place of the --- lines and Tirline in that of the lines with
    // three dots.
    SettingsHooks::HighlightLines(m_sample, QList<qint32>{m_colours[MainText], m_colours[BackMessage], m_colours[MyCitat],
                                             m_colours[AlienCitat], m_colours[Tagline], m_colours[Tirline],
                                             m_colours[Origin]});
}

// --- page 3 -----------------------------------------------------------------

void frmOptions::mnuNetmailAdd_Click()
{
    modCommonDialog::BrowseDialogTitle = QStringLiteral("Выбор папки содержащую Netmail...");
    const QTreeWidgetItem *selected = m_netmail->currentItem();
    const QString folder = modCommonDialog::BrowseForFolder(selected ? selected->text(1) : QString());
    if (folder.isEmpty())
        return;
    QString name = ui::InputBox(QStringLiteral("Имя нетмейла"), ui::appTitle(), QStringLiteral("Netmail"), this);
    // An empty answer does not call the row off: the folder is already chosen, so the row takes
    // the default name.
    if (name.isEmpty())
        name = QStringLiteral("Netmail");
    auto *item = new QTreeWidgetItem(m_netmail, {name, folder});
    item->setData(0, kStoredRole, -1);
    enableApply();
}

void frmOptions::mnuNetmailDel_Click()
{
    QTreeWidgetItem *item = m_netmail->currentItem();
    // A tree can have a current row that is not selected; deleting that would hit a row the user
    // does not see marked.
    if (!item || !item->isSelected())
        return;
    const int stored = item->data(0, kStoredRole).toInt();
    if (stored >= 0) {
        // The store is changed at once and its later entries move down by one, so the tags follow:
        // with 0, 1 and 2 stored and 0 removed, 1 and 2 become 0 and 1. The row itself is
        // untouched by the loop, its tag being equal and not greater, and is deleted afterwards.
        OptionsModel::RemoveNetmail(stored);
        for (int i = 0; i < m_netmail->topLevelItemCount(); ++i) {
            QTreeWidgetItem *other = m_netmail->topLevelItem(i);
            if (const int s = other->data(0, kStoredRole).toInt(); s > stored)
                other->setData(0, kStoredRole, s - 1);
        }
    }
    delete item;
}

void frmOptions::chkFlags_Click(int index)
{
    if (index < 0 || index >= int(m_flags.size()))
        return;
    // The word follows the boxes bit by bit: unticking K/s in 0x181 clears 0x0080 and leaves
    // 0x101.
    const qint32 bit = OptionsModel::kFlagBits[index];
    if (m_flags[index]->isChecked())
        m_flagWord |= bit;
    else
        m_flagWord &= ~bit;
    enableApply();
}

void frmOptions::CheckedFlags(qint32 word)
{
    for (int i = 0; i < int(m_flags.size()); ++i) {
        // Bits without a box are passed over and so do not survive a load. The default 0x181 is
        // 0x100 + 0x80 + 0x1 and ticks boxes 0, 3 and 4; a stored 0x11 ticks box 0 and ends as
        // 0x1.
        if (!(word & OptionsModel::kFlagBits[i]) || m_flags[i]->isChecked())
            continue;
        m_flags[i]->setChecked(true);
        chkFlags_Click(i); // the box's click, as ticking it raises it
    }
}

// --- page 4 -----------------------------------------------------------------

void frmOptions::cmdAddSymbol_Click()
{
    frmAddReplacment dialog(this);
    dialog.EditIndex = 0;
    if (dialog.exec() == QDialog::Accepted) {
        const Replacement r = dialog.replacement();
        new QTreeWidgetItem(m_replacements, {r.what, r.with});
    }
    enableApply();
}

void frmOptions::cmdEditSymbol_Click()
{
    QTreeWidgetItem *item = m_replacements->currentItem();
    if (!item) {
        reportFailure(QStringLiteral("frmOptions::cmdEditSymbol_Click"), VbErr::ObjectNotSet, QString());
        return;
    }
    frmAddReplacment dialog(this);
    dialog.EditIndex = m_replacements->indexOfTopLevelItem(item) + 1;
    dialog.setReplacement({item->text(0), item->text(1)});
    if (dialog.exec() == QDialog::Accepted) {
        const Replacement r = dialog.replacement();
        item->setText(0, r.what);
        item->setText(1, r.with);
    }
    enableApply();
}

void frmOptions::cmdDelSymbol_Click()
{
    QTreeWidgetItem *item = m_replacements->currentItem();
    if (!item) {
        reportFailure(QStringLiteral("frmOptions::cmdDelSymbol_Click"), VbErr::ObjectNotSet, QString());
        return;
    }
    // Taken before the delete, after which the item and its place are gone. Stored replacements
    // count from 1, so the row with index 0 is entry 1. The store drops the entry at once, without
    // waiting for Apply.
    const int stored = m_replacements->indexOfTopLevelItem(item) + 1;
    delete item;
    OptionsModel::RemoveReplacement(stored);
    enableApply();
}

// --- page 5 -----------------------------------------------------------------

namespace {

// The font as the label draws it: the face the desktop put in place of a
// Windows name, with its style and size. The dialog starts on it, so that its
// lists show the font and an OK without a change gives the same font back.
QFont shownFont(const QFont &font)
{
    const QFontInfo info(font);
    QFont shown(info.family());
    shown.setPointSizeF(font.pointSizeF());
    shown.setBold(info.bold());
    shown.setItalic(info.italic());
    shown.setStyleName(info.styleName());
    return shown;
}

bool drawnAlike(const QFont &a, const QFont &b)
{
    // QFontInfo tells the font really used, so two family names that the desktop replaces by the
    // same face count as alike. Sizes are compared in tenths of a point: 9.75 and 9.8 both round
    // to 98 and pass as equal.
    const QFontInfo ia(a), ib(b);
    return ia.family() == ib.family() && ia.bold() == ib.bold() && ia.italic() == ib.italic()
           && qRound(a.pointSizeF() * 10) == qRound(b.pointSizeF() * 10);
}

} // namespace

// Has two results: the text for the setting is returned, and the label's own font is changed when
// another font was chosen.
QString frmOptions::GetFontString(QLabel *label)
{
    qint32 colour = VbColor::fromQColor(label->palette().color(QPalette::WindowText));
    const std::optional<QFont> chosen = modCommonDialog::ShowFontDialog(shownFont(label->font()), colour);
    if (!chosen)
        return label->text(); // cancel keeps what the label showed
    // Keeps the stored text word for word. Otherwise an OK without a change would replace the font
    // name in the setting with the name of the face the desktop drew in its place.
    if (drawnAlike(*chosen, label->font()))
        return label->text(); // the font the label shows already: nothing changed
    QFont f = label->font();
    f.setFamily(chosen->family());
    f.setPointSizeF(chosen->pointSizeF());
    f.setBold(chosen->bold());
    f.setItalic(chosen->italic());
    label->setFont(f);
    return FontText::ToText(chosen->family(), chosen->bold(), chosen->italic(), chosen->pointSizeF());
}

void frmOptions::SetFontAttr(QLabel *label)
{
    bool ok = false;
    // The font is made from the label's own text, so apply sets the texts before it calls this. A
    // text that cannot be read is reported as a type mismatch.
    label->setFont(FontText::Apply(label->font(), label->text(), &ok));
    if (!ok)
        reportFailure(QStringLiteral("frmOptions::SetFontAttr"), VbErr::TypeMismatch, QString());
}

void frmOptions::cmdSelectFont_Click(int index)
{
    if (index < 0 || index >= FontCount)
        return;
    QLabel *label = m_fontLabels[index];
    const QString before = label->text();
    label->setText(GetFontString(label));
    // A cancelled dialog, or the font the label had already, changes no setting.
    if (label->text() != before)
        enableApply();
}

// --- pages 6 and 7 ----------------------------------------------------------

void frmOptions::npText_Change(QLineEdit *box)
{
    if (m_loading)
        return;
    const SettingKey *key = box == m_npPrefix   ? &Settings::NpPrefix
                            : box == m_stopped  ? &Settings::Stopped
                            : box == m_uptime   ? &Settings::Uptime
                                                : &Settings::NotLoading;
    // Written before the example is asked for: getNP builds its line from the stored settings, so
    // the other order would show the text as it was before the last keystroke.
    Settings::Save(*key, box->text());
    m_example->setText(SettingsHooks::getNP ? SettingsHooks::getNP() : QString());
}

void frmOptions::chkExtProcess_Click()
{
    if (!m_loading)
        Settings::Save(Settings::AllowExternal, m_extProcess->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    enableApply();
}

// --- page 8 -----------------------------------------------------------------

void frmOptions::ensureHotKeyRow(int row)
{
    // Makes all rows up to the one asked for, so the lists have no gaps: asked for row 3 with one
    // row made, it adds 1, 2 and 3.
    while (m_actionLabels.size() <= row) {
        const int i = int(m_actionLabels.size());
        auto *label = new QLabel(m_keyActions);
        label->setObjectName(arrayName("lblActions", i));
        label->setToolTip(QStringLiteral("Для удаления  данного сочетания кликните правой кнопкой."));
        label->setCursor(Qt::CrossCursor);
        // The event filter reads the row number from this property, and by its presence it knows a
        // hot key label. The number stays right because rows are destroyed from the end only.
        label->setProperty("hotKeyRow", i);
        label->installEventFilter(this);
        // The label takes the focus, so that Delete can remove its row.
        label->setFocusPolicy(Qt::StrongFocus);
        label->setStyleSheet(QStringLiteral("QLabel { border: 1px solid transparent; }"
                                            "QLabel:focus { border: 1px dotted palette(text); }"));
        auto *text = new QLineEdit(m_keyActions);
        text->setObjectName(arrayName("txtKeyAction", i));
        text->setAccessibleName(QStringLiteral("Текст сочетания"));
        // Five rows go to a pair of columns, label and text side by side: row 7 stands in grid row
        // 7 % 5 = 2, columns 2 and 3. Ten rows fill two pairs.
        m_keyActionsLayout->addWidget(label, i % 5, (i / 5) * 2);
        m_keyActionsLayout->addWidget(text, i % 5, (i / 5) * 2 + 1);
        // Rows made later follow the rows before them in the Tab order.
        QWidget::setTabOrder(i == 0 ? static_cast<QWidget *>(m_keyActions) : m_actionTexts.last(), label);
        QWidget::setTabOrder(label, text);
        m_actionLabels << label;
        m_actionTexts << text;
    }
}

// A row's text box is named after its key.
void frmOptions::nameHotKeyRow(int row)
{
    m_actionTexts[row]->setAccessibleName(QStringLiteral("Текст сочетания ") + m_actionLabels[row]->text());
}

void frmOptions::setHotKeyRow(int row, const QString &key, const QString &action)
{
    ensureHotKeyRow(row);
    m_actionLabels[row]->setText(key);
    m_actionTexts[row]->setText(action);
    nameHotKeyRow(row);
    m_actionLabels[row]->show();
    m_actionTexts[row]->show();
}

void frmOptions::destroyHotKeyRow()
{
    // Deleted later: the label may be the object whose event is being handled.
    for (QWidget *w : {static_cast<QWidget *>(m_actionLabels.takeLast()), static_cast<QWidget *>(m_actionTexts.takeLast())}) {
        // Hidden and without a name at once: the widgets live on until the event loop deletes
        // them, and a new row made before that gets the same object names.
        w->hide();
        w->setObjectName(QString());
        w->deleteLater();
    }
}

void frmOptions::destroyExtraHotKeyRows()
{
    while (m_actionLabels.size() > 1)
        destroyHotKeyRow();
    m_hotKeyCount = 0;
}

void frmOptions::fraKeyActions_DragDrop(QObject *source)
{
    if (!source || source->objectName() != QLatin1String("txtDragHKey"))
        return;
    const QString key = m_dragKey->text();
    // A count of 9 still passes and makes the tenth row; with 10 the drop is refused.
    if (key.contains(QLatin1String("drag"), Qt::CaseInsensitive) || m_hotKeyCount > OptionsModel::kMaxHotKeys - 1)
        return;
    // A key stands once in the list. The forbidden cursor shows the refusal; the next mouse move
    // over the page or the frame takes it away in the event filter.
    for (int i = 0; i < m_hotKeyCount; ++i) {
        if (m_actionLabels[i]->text().compare(key, Qt::CaseInsensitive) == 0) {
            setCursor(Qt::ForbiddenCursor);
            return;
        }
    }
    // The count is also the index of the new row: with two keys the third goes to row 2. For the
    // first key the text left in box 0 is kept, because lblActions_RightClick hides that box
    // without clearing it.
    setHotKeyRow(m_hotKeyCount, key, m_hotKeyCount == 0 ? m_actionTexts[0]->text() : QString());
    ++m_hotKeyCount;
}

void frmOptions::lblActions_RightClick(int row)
{
    if (row < 0 || row >= m_hotKeyCount)
        return;
    // Row 0 has to stay, so the last remaining key is removed by hiding it. Its action text is
    // left in the box and is taken up by the next key dropped.
    if (m_hotKeyCount == 1) {
        m_actionLabels[0]->setText(kNoHotKey);
        m_actionLabels[0]->hide();
        m_actionTexts[0]->hide();
        m_hotKeyCount = 0;
        return;
    }
    // The last row fills the hole and its widgets are destroyed, which keeps the row numbers
    // without gaps but changes the order: removing Ctrl + 1 from Ctrl + 1, Ctrl + 2, Ctrl + 3
    // leaves Ctrl + 3, Ctrl + 2. For the last row itself the copying changes nothing.
    const int last = m_hotKeyCount - 1;
    m_actionTexts[row]->setText(m_actionTexts[last]->text());
    m_actionLabels[row]->setText(m_actionLabels[last]->text());
    nameHotKeyRow(row);
    destroyHotKeyRow();
    --m_hotKeyCount;
}

void frmOptions::addHotKeyByKeyboard()
{
    // The drop handler gives no answer, so a refusal shows as an unchanged count: no combination
    // chosen, the key already there, or the list full.
    const int before = m_hotKeyCount;
    fraKeyActions_DragDrop(m_dragKey);
    if (m_hotKeyCount == before) {
        QApplication::beep();
        return;
    }
    // The new key's text is what the user types next.
    m_actionTexts[m_hotKeyCount - 1]->setFocus(Qt::TabFocusReason);
}

void frmOptions::removeHotKeyByKeyboard(int row)
{
    if (row < 0 || row >= m_hotKeyCount)
        return;
    // The focus stays on the row then in that place, else goes to the one
    // before, else to the drop area. It moves first: a focused row hidden by
    // the removal would send the focus through hidden controls, each heard.
    const int next = std::min(row, m_hotKeyCount - 2);
    // With three keys, removing row 0 gives index 0 and removing row 2 gives 1; with one key the
    // index is -1 and the drop area takes the focus.
    if (next >= 0)
        m_actionLabels[next]->setFocus(Qt::TabFocusReason);
    else
        m_keyActions->setFocus(Qt::TabFocusReason);
    // Read before the removal, which gives this label another text or destroys it.
    const QString key = m_actionLabels[row]->text();
    lblActions_RightClick(row);
    // Told after the focus has landed, as a new row is told by its text box.
    ui::Announce(this, QStringLiteral("Сочетание %1 удалено.").arg(key));
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_netmail) {
        // The menu key as the window system reports it, or as a key press
        // (Shift+F10 comes only so): the keyboard's right click.
        bool byKey = false;
        if (event->type() == QEvent::KeyPress) {
            byKey = ui::IsContextMenuKey(*static_cast<QKeyEvent *>(event));
        } else if (event->type() == QEvent::ContextMenu) {
            byKey = static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (byKey) {
            netmailMenuByKey();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == m_keyActions && event->type() == QEvent::Paint && m_keyActions->hasFocus() && !m_paintingDrop) {
        // The frame, then a focus frame inside it: the group box draws none.
        m_paintingDrop = true;
        // Sending the event again lets the box paint itself first, so that the frame lies on top.
        // This second round comes through the filter too; m_paintingDrop makes it pass on to the
        // box instead of starting over.
        QCoreApplication::sendEvent(m_keyActions, event);
        m_paintingDrop = false;
        // As the toolbars show their focused button: a frame in the highlight colour.
        QPainter p(m_keyActions);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_keyActions->palette().color(QPalette::Highlight), 2));
        p.drawRoundedRect(QRectF(m_keyActions->contentsRect()).adjusted(2, 2, -2, -2), 3, 3);
        return true;
    }
    // The area's own keys, not those its rows pass up to it.
    if ((watched == m_dragKey || (watched == m_keyActions && m_keyActions->hasFocus())) && event->type() == QEvent::KeyPress) {
        // Enter or Space adds the key here, as a drop does; Enter does not
        // reach the dialog's Ok.
        const auto *k = static_cast<QKeyEvent *>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space)
            && !(k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
            // A held key repeats its press. The repeats are swallowed, or each would try to add
            // the key again and beep.
            if (!k->isAutoRepeat())
                addHotKeyByKeyboard();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched->property("hotKeyRow").isValid()) {
        const auto *k = static_cast<QKeyEvent *>(event);
        // Shift+F10, like the menu key below, is the keyboard's right click.
        if ((k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier)
            || (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier)) {
            removeHotKeyByKeyboard(watched->property("hotKeyRow").toInt());
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu && watched->property("hotKeyRow").isValid()
               && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        // Only the keyboard's request counts here. A right click of the mouse can raise a context
        // menu event as well, but it removes its row on the button release further down; taking
        // both would remove two rows.
        removeHotKeyByKeyboard(watched->property("hotKeyRow").toInt());
        return true;
    } else if (watched == m_dragKey && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // exec runs until the drag ends, and the drop arrives at this filter meanwhile. The
            // text travels along, but the drop handler reads the key from the drag box itself.
            auto *drag = new QDrag(m_dragKey);
            auto *mime = new QMimeData;
            mime->setText(m_dragKey->text());
            drag->setMimeData(mime);
            drag->exec(Qt::CopyAction);
            return true;
        }
    } else if (watched == m_keyActions && event->type() == QEvent::DragEnter) {
        auto *e = static_cast<QDragEnterEvent *>(event);
        if (e->source() == m_dragKey) {
            e->acceptProposedAction();
            return true;
        }
    } else if (watched == m_keyActions && event->type() == QEvent::Drop) {
        auto *e = static_cast<QDropEvent *>(event);
        fraKeyActions_DragDrop(e->source());
        e->acceptProposedAction();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease && watched->property("hotKeyRow").isValid()) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            lblActions_RightClick(watched->property("hotKeyRow").toInt());
            return true;
        }
    } else if (event->type() == QEvent::MouseMove &&
               (watched == m_hotKeysPage || watched->objectName() == QLatin1String("fraHotkeys"))) {
        unsetCursor();
    }
    return QDialog::eventFilter(watched, event);
}
