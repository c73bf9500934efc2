/*
 * Keeps a table of echo areas read from an echo processor's configuration and answers lookups by
 * number or name. ParseConfig clears the table, picks a reader by the TosserId setting, takes its
 * records through AddEcho and sorts them. Adding and sorting both let the message loop run through
 * yieldPoint, so other calls can arrive midway: m_busy turns a nested read away, and ObjectGone
 * unwinds the read when the object was destroyed meanwhile. Numbers are 1-based positions in the
 * table, so a new read or sort may change them.
 */
#include "clsEchoNames.h"

#include "ComObject.h"
#include "EchoReaders.h"
#include "EchoSort.h"
#include "SettingsKeys.h"
#include "Ui.h"
#include "VbError.h"
#include "modCommon.h"

#include <QCoreApplication>
#include <QPointer>
#include <new>

namespace {

// Indexed by the TosserIds values, so the order must follow them and TosserIds::Highest must stay
// the last index.
const char *const kTosserNames[] = {"Areas.bbs", "FastEcho 1.46", "HPT 1.4", "BBToss 2.50", "FIPS", "squish.cfg"};

// One hook for all objects of the module, as is the interval below; the function-local static is
// built on first use.
std::function<void()> &yieldHook()
{
    static std::function<void()> hook = [] { QCoreApplication::processEvents(); };
    return hook;
}
qint64 g_yieldIntervalMs = 50;

// Clears the busy flag on the way out unless the object is gone.
class BusyGuard {
public:
    BusyGuard(clsEchoNames *owner, bool &flag) : m_owner(owner), m_flag(&flag) { flag = true; }
    ~BusyGuard()
    {
        // The flag is a member of the object, so writing it after the object's destruction would
        // touch freed memory. QPointer turns null at that moment and the write is skipped.
        if (m_owner)
            *m_flag = false;
    }

private:
    QPointer<clsEchoNames> m_owner;
    bool *m_flag;
};

} // namespace

// The timer must run from the start, since yieldPoint asks for the elapsed time before it ever
// restarts it.
clsEchoNames::clsEchoNames(QObject *parent) : QObject(parent) { m_sinceYield.start(); }

clsEchoNames::~clsEchoNames() = default;

QString clsEchoNames::LibraryTitle()
{
    return QStringLiteral("Tosscfg %1.%2 build %3")
        .arg(TOSSCFG_VERSION_MAJOR)
        .arg(TOSSCFG_VERSION_MINOR)
        .arg(TOSSCFG_VERSION_REVISION);
}

QString clsEchoNames::About() const { return LibraryTitle(); }

void clsEchoNames::setYieldHook(std::function<void()> hook, qint64 minIntervalMs)
{
    // An empty hook brings the default back, so yieldPoint can call the hook without testing it.
    yieldHook() = hook ? std::move(hook) : [] { QCoreApplication::processEvents(); };
    g_yieldIntervalMs = minIntervalMs;
}

QString clsEchoNames::TosserName(qint32 id) const
{
    if (id < 0 || id > TosserIds::Highest)
        return QStringLiteral("-1");
    return QString::fromUtf8(kTosserNames[id]);
}

// Guesses the echo processor from the path text alone, without opening the file. The last three
// characters decide first, and folder names count only when no ending matched: "/hpt/config" ends
// in "fig" and gives Hpt through its folder. With no match at all the answer is AreasBbs.
qint32 clsEchoNames::TosserHeuristicAnalyzer(const QString &FileToAnalyze)
{
    m_lastError = 0;
    if (FileToAnalyze.size() < 3) {
        m_lastError = VbErr::InvalidArgument;
        com::RaiseError(this, m_lastError);
        return -1;
    }
    const QString tail = FileToAnalyze.right(3).toLower();
    // The position in this list is the id returned, so the order must follow TosserIds 0 to 4.
    const char *const endings[] = {"bbs", "cfg", "con", "ini", "wwd"};
    for (qint32 id = 0; id < 5; ++id)
        if (tail == QLatin1String(endings[id]))
            return id;
    // Folder names of the tossers, with either separator.
    const auto inFolder = [&FileToAnalyze](const char *name) {
        return FileToAnalyze.contains(QLatin1Char('\\') + QLatin1String(name), Qt::CaseInsensitive)
            || FileToAnalyze.contains(QLatin1Char('/') + QLatin1String(name), Qt::CaseInsensitive);
    };
    if (inFolder("hpt"))
        return TosserIds::Hpt;
    if (inFolder("bbt"))
        return TosserIds::BBToss;
    return TosserIds::AreasBbs;
}

QString clsEchoNames::GetEchoFileByName(const QString &EchoName) const
{
    const qint32 n = GetEchoNumByName(EchoName);
    return n < 0 ? QString() : m_areas[size_t(n - 1)].File;
}

qint32 clsEchoNames::GetEchoNumByName(const QString &EchoName) const
{
    // The comparison heeds letter case, unlike the sort, and the first of several equal names
    // wins.
    for (size_t i = 0; i < m_areas.size(); ++i)
        if (m_areas[i].Name == EchoName)
            return qint32(i + 1);
    return -1;
}

// Defines a getter that returns Neutral for a number outside 1 to the table's size. Number < 1 is
// tested first, so the conversion to size_t never sees a negative value.
#define VLR_AREA_GETTER(Type, Member, Field, Neutral)                                                                  \
    Type clsEchoNames::Member(qint32 Number) const                                                                     \
    {                                                                                                                  \
        if (Number < 1 || size_t(Number) > m_areas.size())                                                             \
            return Neutral;                                                                                            \
        return m_areas[size_t(Number - 1)].Field;                                                                      \
    }

VLR_AREA_GETTER(QString, GetEchoFileByNum, File, QString())
VLR_AREA_GETTER(QString, GetEchoNameByNum, Name, QString())
VLR_AREA_GETTER(QString, GetEchoDescriptionByNum, Description, QString())
VLR_AREA_GETTER(qint32, GetEchoGroupByNum, Group, -1)
VLR_AREA_GETTER(QString, GetEchoAkAByNum, AkA, QString())
VLR_AREA_GETTER(qint32, GetEchoTypeByNum, Type, qint32(Unknown))
VLR_AREA_GETTER(QString, GetEchoUplinkByNum, Uplink, QString())
#undef VLR_AREA_GETTER

QString clsEchoNames::GetEchoDownlinksByNum(qint32 Number) const
{
    // An empty result stands for a number out of range as well as for an area without downlinks.
    if (Number < 1 || size_t(Number) > m_areas.size())
        return QString();
    return m_areas[size_t(Number - 1)].Downlinks.join(QStringLiteral("\r\n"));
}

bool clsEchoNames::IsAdressString(const QString &sAdress) const { return EchoReaders::IsAdressString(sAdress); }

void clsEchoNames::AddEcho(const EchoAreaRecord &record)
{
    m_areas.push_back(record);
    // Offers the message loop a turn at the 10th, 20th, 30th area and so on; yieldPoint then
    // decides by time whether to take it.
    if (m_areas.size() % 10 == 0)
        yieldPoint();
}

// Runs the hook unless the last run ended less than the interval ago. Handlers started by it may
// delete this object, so the caller must be ready for ObjectGone to pass through.
void clsEchoNames::yieldPoint()
{
    if (m_sinceYield.elapsed() < g_yieldIntervalMs)
        return;
    // Lives on the stack, so it can still be asked after the object is gone. The throw has to come
    // before m_sinceYield or another member is touched.
    QPointer<clsEchoNames> self(this);
    yieldHook()();
    if (!self)
        throw ObjectGone{};
    m_sinceYield.restart();
}

QString clsEchoNames::mainAddress() const { return Settings::Get(Settings::MainAddressEchoReader); }

void clsEchoNames::ShowErrorBox(qint32 number, const QString &description, const QString &location) const
{
    ui::MsgBox(QStringLiteral("Error #") + QString::number(number) + QStringLiteral("\r\nLocation: ") + location
                   + QStringLiteral("\r\nDescription: ") + description,
               ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, LibraryTitle());
}

// Runs one reader and turns its failure into a message box, so that the caller continues as after
// a success: areas added before the failure stay and ParseConfig still sorts them. ObjectGone is
// not handled here and travels on to the caller.
void clsEchoNames::runReader(const char *location, const char *kind, const std::function<void()> &reader)
{
    try {
        reader();
    } catch (const VbError &e) {
        if (e.number == VbErr::FileNotFound)
            ui::MsgBox(QStringLiteral("Ошибка чтения конфигурации ") + QString::fromUtf8(kind) + QStringLiteral("!\r\nФайл ")
                           + m_configFile + QStringLiteral(" не найден!"),
                       ui::vbOKOnly | ui::vbExclamation, LibraryTitle());
        else
            ShowErrorBox(e.number, e.description, QStringLiteral("EchoNamesRead::") + QString::fromUtf8(location));
    } catch (const std::bad_alloc &) {
        ShowErrorBox(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                     QStringLiteral("EchoNamesRead::") + QString::fromUtf8(location));
    }
}

void clsEchoNames::ParseConfig()
{
    // A handler run by yieldPoint may call this again; a nested read would clear the table under
    // the outer one.
    if (m_busy)
        return;
    try {
        BusyGuard busy(this, m_busy);
        // Cleared before the setting is read, so a bad TosserId leaves an empty table and not the
        // old areas.
        m_areas.clear();
        const auto add = [this](const EchoAreaRecord &r) { AddEcho(r); };
        const auto main = [this] { return mainAddress(); };
        // A copy, because the readers hold it by reference across yields, during which a handler
        // could change m_configFile.
        const QString file = m_configFile;
        try {
            const QString idText = Settings::Get(Settings::TosserId);
            const qint32 id = modCommon::CLng(idText);
            // Ids are held to the 16-bit range: 40000 is reported as an overflow, while 7 reaches
            // the default branch.
            if (id < -32768 || id > 32767)
                throw VbError(VbErr::Overflow);
            switch (id) {
            case TosserIds::AreasBbs:
                runReader("ReadEchos", "Areas.bbs", [&] { EchoReaders::ReadEchos(file, add); });
                break;
            case TosserIds::FastEcho:
                runReader("ReadFastechoCfg", "Fastecho", [&] { EchoReaders::ReadFastechoCfg(file, add); });
                break;
            case TosserIds::Hpt:
                runReader("ReadHPTCfg", "HPT", [&] { EchoReaders::ReadHPTCfg(file, add, main); });
                break;
            case TosserIds::BBToss:
                runReader("ReadBBTossCfg", "BBToss", [&] { EchoReaders::ReadBBTossCfg(file, add); });
                break;
            case TosserIds::Fips:
                // Called without runReader, so a failure goes to the catch below and both the sort
                // and the change of m_currentTosser are skipped.
                EchoReaders::ReadFIPSCfg(file, add);
                break;
            case TosserIds::SquishCfg:
                runReader("ReadSQUISHCfg", "SQUISH", [&] { EchoReaders::ReadSQUISHCfg(file, add, main); });
                break;
            default:
                ui::MsgBox(QStringLiteral("Ошибка в параметре реестра\r\nHCU\\SOFTWARE\\VLR\\Options\\TosserId\r\n"
                                          "Проверьте настройки типа эхопроцессора."),
                           ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, LibraryTitle());
                SortEchoAreas(m_areas, [this] { yieldPoint(); });
                return;
            }
            // Reached also when runReader has reported a failure, since it returns normally then.
            m_currentTosser = id;
            // Until the sort ends, getters called from a handler still see the areas in reading
            // order.
            SortEchoAreas(m_areas, [this] { yieldPoint(); });
        } catch (const VbError &e) {
            ShowErrorBox(e.number, e.description, QStringLiteral("EchoNamesRead::ParseConfig"));
        } catch (const std::bad_alloc &) {
            ShowErrorBox(VbErr::OutOfMemory, VbError::standardDescription(VbErr::OutOfMemory),
                         QStringLiteral("EchoNamesRead::ParseConfig"));
        }
    } catch (const ObjectGone &) {
        // Destroyed while the message loop ran: nothing of it may be touched.
    }
}

// Adds to the table as it stands: it neither clears nor sorts, and leaves m_currentTosser alone.
void clsEchoNames::ReadFIPSCfg()
{
    if (m_busy)
        return;
    try {
        BusyGuard busy(this, m_busy);
        m_lastError = 0;
        // This reader has no box of its own: its failure goes to the caller.
        try {
            EchoReaders::ReadFIPSCfg(m_configFile, [this](const EchoAreaRecord &r) { AddEcho(r); });
        } catch (const VbError &e) {
            // The number is kept in m_lastError as well as raised.
            m_lastError = e.number;
            com::RaiseError(this, e.number, e.description);
        } catch (const std::bad_alloc &) {
            m_lastError = VbErr::OutOfMemory;
            com::RaiseError(this, m_lastError);
        }
    } catch (const ObjectGone &) {
    }
}

// Like ReadFIPSCfg it appends without clearing or sorting, but failures end in a message box
// through runReader and m_lastError is not touched.
void clsEchoNames::ReadSQUISHCfg()
{
    if (m_busy)
        return;
    try {
        BusyGuard busy(this, m_busy);
        const QString file = m_configFile;
        runReader("ReadSQUISHCfg", "SQUISH", [&] {
            EchoReaders::ReadSQUISHCfg(
                file, [this](const EchoAreaRecord &r) { AddEcho(r); }, [this] { return mainAddress(); });
        });
    } catch (const ObjectGone &) {
    }
}
