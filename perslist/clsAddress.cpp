/*
 * Keeps one contact in memory and moves it to and from the book file. The setters fill the fields,
 * AddRecord appends them as a new record, and GetRecordByNum loads a record over them. The
 * searches and lists walk the book through GetRecordByNum, so they replace the current contact as
 * they go. The book is opened afresh for each operation, and the members that touch the file turn
 * a VbError into a message box and a false result.
 */
#include "clsAddress.h"

#include "AddrDb.h"
#include "CodePage.h"
#include "PerslistIcon.h"
#include "RegularFile.h"
#include "Ui.h"
#include "VbError.h"
#include "clsMD5.h"
#include "frmAdd.h"
#include "frmAddress.h"
#include "modCommon.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <limits>

namespace {

constexpr qint32 kErrCorrupted = 805, kErrNumber = 806, kErrBadRecordNumber = 63, kErrBadFileName = 52,
                 kErrPermission = 70, kErrDiskFull = 61;

// Stands for an omitted search argument, since an empty string is a search value of its own. It is
// recognised by exact comparison.
const QString kUndef = QStringLiteral("undef");

// Counts characters, unlike AddrDb::fixedField, which counts Windows-1251 bytes. The result is
// always exactly `width` characters.
QString fixedText(const QString &v, int width) { return v.left(width).leftJustified(width, QLatin1Char(' ')); }

VbError corrupted() { return VbError(kErrCorrupted, QStringLiteral("Corrupted AdressBook Signature")); }
VbError badNumber() { return VbError(kErrNumber, QStringLiteral("Record Number must be >=1")); }

// The book is taken only as a regular file within its bound: a FIFO or a
// device in its place never makes a member wait.
void openBook(QFile &f, const QString &path, QIODevice::OpenMode mode,
              qint64 maxBytes = AddrDb::kMaxFileSize)
{
    FileRefusal refusal;
    // Denied access gets the run time's own number 70; other refusals keep the number they came
    // with.
    if (!OpenBoundedFile(f, path, mode, maxBytes, &refusal))
        throw VbError(refusal.error == EACCES ? kErrPermission : refusal.number, refusal.description);
}

QByteArray readAt(QFile &f, qint64 offset, qint64 size)
{
    if (!f.seek(offset))
        throw VbError(VbErr::PathFileAccess);
    // A short read is not an error here. The caller passes the bytes to a decoder, which gives
    // nothing when they do not fill the structure.
    return f.read(size);
}

void writeAt(QFile &f, qint64 offset, const QByteArray &bytes)
{
    // The flush makes a failure of buffered bytes show here, while it can still be thrown, and not
    // at closing, where it would go unnoticed.
    if (!f.seek(offset) || f.write(bytes) != bytes.size() || !f.flush())
        throw VbError(f.error() == QFileDevice::ResourceError ? kErrDiskFull : VbErr::PathFileAccess);
}

AddrDb::Header freshHeader(clsMD5 &md5)
{
    AddrDb::Header h;
    h.signature = AddrDb::kSignature;
    h.created = AddrDb::oleDate(QDateTime::currentDateTime());
    h.count = 0;
    // The digest covers the signature alone, so it stays valid when the count changes and
    // AddRecord can rewrite the header without a new one.
    h.digest = md5.digestBytes(h.signature).toLatin1();
    return h;
}

// The windows take the search's mark of an omitted argument as no text, so
// a caller that passes it on never fills a box with it.
QString omittedAsEmpty(const QString &v) { return v == kUndef ? QString() : v; }

// Contains, as the run time's InStr without regard to case: an empty field
// contains nothing, an empty value is in every other field.
bool containsText(const QString &field, const QString &value)
{
    return !field.isEmpty() && field.contains(value, Qt::CaseInsensitive);
}

} // namespace

clsAddress::clsAddress()
{
    setObjectName(QStringLiteral("clsAddress"));
    // Going through the setters with empty text fills each field with blanks to its full width.
    // The digest text has no setter call here and is padded directly.
    setGroup(QString());
    setName(QString());
    setNick(QString());
    setAddress(QString());
    setPhone(QString());
    setComent(QString());
    m_dID = fixedText(QString(), kDigestWidth);
}

clsAddress::~clsAddress() = default;

clsMD5 &clsAddress::md5()
{
    if (!m_md5)
        m_md5 = std::make_unique<clsMD5>();
    return *m_md5;
}

QString clsAddress::Group() const { return modCommon::TrimBlanks(m_group); }
// Each setter cuts and pads to the width of its field, and each getter trims, so a text that is
// too long is shortened as soon as it is set, before any writing.
void clsAddress::setGroup(const QString &v) { m_group = fixedText(v, kGroupWidth); }
QString clsAddress::Name() const { return modCommon::TrimBlanks(m_name); }
void clsAddress::setName(const QString &v) { m_name = fixedText(v, kNameWidth); }
QString clsAddress::Nick() const { return modCommon::TrimBlanks(m_nick); }
void clsAddress::setNick(const QString &v) { m_nick = fixedText(v, kNickWidth); }
QString clsAddress::Address() const { return modCommon::TrimBlanks(m_address); }
void clsAddress::setAddress(const QString &v) { m_address = fixedText(v, kAddressWidth); }
QString clsAddress::Phone() const { return modCommon::TrimBlanks(m_phone); }
void clsAddress::setPhone(const QString &v) { m_phone = fixedText(v, kPhoneWidth); }
QString clsAddress::Coment() const { return modCommon::TrimBlanks(m_coment); }
void clsAddress::setComent(const QString &v) { m_coment = fixedText(v, kComentWidth); }
QString clsAddress::dID() const { return modCommon::TrimBlanks(m_dID); }

QString clsAddress::About() const { return QStringLiteral("Address Book For VLR"); }

QVariant clsAddress::ThumbImg() const { return QVariant(PerslistIcon().pixmap(32, 32).toImage()); }

void clsAddress::failureBox(const QString &member, qint32 number, const QString &description)
{
    // An error thrown with only a number has no description, so the standard text for that number
    // is shown.
    const QString text = description.isEmpty() ? VbError::standardDescription(number) : description;
    ui::MsgBox(QString::number(number) + QStringLiteral("\r\n") + text, ui::vbCritical,
               title() + QStringLiteral("::") + member);
}

bool clsAddress::bookReadable(const QString &member)
{
    // A missing book is an empty one; only a file that stands there and is refused is told.
    if (m_dbName.isEmpty() || !QFileInfo::exists(m_dbName))
        return true;
    // The file is opened only to learn whether it is accepted; neither its signature nor its
    // records are looked at.
    QFile f;
    FileRefusal refusal;
    if (OpenBoundedFile(f, m_dbName, QIODevice::ReadOnly, AddrDb::kMaxFileSize, &refusal))
        return true;
    failureBox(member, refusal.number, refusal.description);
    return false;
}

bool clsAddress::signatureOk(const QByteArray &signature, const QByteArray &digest)
{
    // Proves only that the signature field matches its own digest; the records are not covered.
    return md5().digestBytes(signature).toLatin1() == digest;
}

qint32 clsAddress::RecordsCount() const
{
    if (m_dbName.isEmpty())
        return 0;
    QFile f;
    if (!OpenBoundedFile(f, m_dbName, QIODevice::ReadOnly, AddrDb::kMaxFileSize))
        return 0;
    const auto h = AddrDb::decodeHeader(f.read(AddrDb::kHeaderSize));
    // Deleted records are included, since they keep their places. A book that cannot be opened or
    // has a short header counts as 0 without a message box, and the signature is not checked here.
    return h ? AddrDb::usableCount(h->count, f.size()) : 0;
}

bool clsAddress::CreateEmptyDB()
{
    try {
        if (m_dbName.isEmpty())
            throw VbError(kErrBadFileName);
        QFile f;
        // The usual size bound is lifted because the content is thrown away, so a book too big to
        // be read can still be replaced by an empty one.
        openBook(f, m_dbName, QIODevice::ReadWrite, std::numeric_limits<qint64>::max());
        // The old records must go before the header is written: a header put over them would leave
        // whole records that AddRecord counts by file size.
        if (!f.resize(0))
            throw VbError(VbErr::PathFileAccess);
        writeAt(f, 0, AddrDb::encodeHeader(freshHeader(md5())));
        return true;
    } catch (const VbError &e) {
        failureBox(QStringLiteral("CreateEmptyDB"), e.number, e.description);
        return false;
    }
}

bool clsAddress::AddRecord()
{
    try {
        if (m_dbName.isEmpty())
            throw VbError(kErrBadFileName);
        QFile f;
        // Opened without ExistingOnly, unlike in DeleteContactByNum, because adding the first
        // contact may have to start the book.
        openBook(f, m_dbName, QIODevice::ReadWrite);
        // A new book: the header comes first.
        if (f.size() == 0)
            writeAt(f, 0, AddrDb::encodeHeader(freshHeader(md5())));
        auto h = AddrDb::decodeHeader(readAt(f, 0, AddrDb::kHeaderSize));
        if (!h || !signatureOk(h->signature, h->digest))
            throw corrupted();
        // Behind the last whole record, whatever the count says: a damaged
        // count (negative, or short of the records) never puts it over one.
        const qint32 whole = AddrDb::wholeRecords(f.size());
        // At this value whole + 1 below would overflow.
        if (whole == std::numeric_limits<qint32>::max())
            throw VbError(VbErr::Overflow);
        // Checks where the new record would end. With a bound of 33,554,432 bytes, record 98,689
        // ends at 33,554,310 and still fits, while the next would end at 33,554,650 and is
        // refused.
        if (AddrDb::recordOffset(whole + 1) + AddrDb::kRecordSize > AddrDb::kMaxFileSize)
            throw VbError(VbErr::PathFileAccess, QStringLiteral("Адресная книга заполнена (не больше ")
                                                     + FileSizeLimitText(AddrDb::kMaxFileSize) + QStringLiteral("): ")
                                                     + m_dbName);

        AddrDb::Record r;
        // The id equals the record's place in the file. Deleting leaves the place occupied, so ids
        // are not handed out again.
        r.id = whole + 1;
        r.group = AddrDb::fixedField(m_group, AddrDb::kGroupWidth);
        r.name = AddrDb::fixedField(m_name, AddrDb::kNameWidth);
        r.nick = AddrDb::fixedField(m_nick, AddrDb::kNickWidth);
        r.address = AddrDb::fixedField(m_address, AddrDb::kAddressWidth);
        r.phone = AddrDb::fixedField(m_phone, AddrDb::kPhoneWidth);
        r.coment = AddrDb::fixedField(m_coment, AddrDb::kComentWidth);
        // Must follow the filling of the id and all six texts, as it is taken over their final
        // padded bytes.
        r.digest = md5().digestBytes(AddrDb::recordDigestInput(r)).toLatin1();
        // The record, then the count: a failure in between leaves bytes past
        // the count that readers never visit and the next add writes over.
        writeAt(f, AddrDb::recordOffset(r.id), AddrDb::encodeRecord(r));
        // Taken from the place and not by adding one, so a count that was too low is corrected as
        // well: a count of 3 with 5 whole records becomes 6.
        h->count = r.id;
        writeAt(f, 0, AddrDb::encodeHeader(*h));
        return true;
    } catch (const VbError &e) {
        failureBox(QStringLiteral("AddRecord"), e.number, e.description);
        return false;
    }
}

// Loads record `Number` (from 1) into this object's fields. They change only after the record has
// been decoded, so the refusals above leave the previous contact in place. Deleted records load
// like others; callers must compare dID() with "-1" themselves.
bool clsAddress::GetRecordByNum(qint32 &Number)
{
    try {
        if (Number <= 0)
            throw badNumber();
        if (m_dbName.isEmpty() || !QFile::exists(m_dbName))
            return false; // no book: nothing to read
        QFile f;
        openBook(f, m_dbName, QIODevice::ReadOnly);
        const auto h = AddrDb::decodeHeader(f.read(AddrDb::kHeaderSize));
        // A header that cannot be decoded gives a count of 0, and the return below then keeps h
        // from being used while empty.
        const qint32 count = h ? AddrDb::usableCount(h->count, f.size()) : 0;
        if (count == 0)
            return false;
        if (!signatureOk(h->signature, h->digest))
            throw corrupted();
        if (Number > count)
            throw VbError(kErrBadRecordNumber);
        const auto r = AddrDb::decodeRecord(readAt(f, AddrDb::recordOffset(Number), AddrDb::kRecordSize));
        // The count was already limited to whole records in the file, so this catches a read that
        // came back short.
        if (!r)
            throw VbError(62); // input past end of file
        m_id = r->id;
        m_group = fixedText(CodePage::fromCp1251(r->group), kGroupWidth);
        m_name = fixedText(CodePage::fromCp1251(r->name), kNameWidth);
        m_nick = fixedText(CodePage::fromCp1251(r->nick), kNickWidth);
        m_address = fixedText(CodePage::fromCp1251(r->address), kAddressWidth);
        m_phone = fixedText(CodePage::fromCp1251(r->phone), kPhoneWidth);
        m_coment = fixedText(CodePage::fromCp1251(r->coment), kComentWidth);
        m_dID = fixedText(CodePage::fromCp1251(r->digest), kDigestWidth);
        return true;
    } catch (const VbError &e) {
        failureBox(QStringLiteral("GetRecordByNum"), e.number, e.description);
        return false;
    }
}

// Deletes by mark only: the digest is overwritten with "-1" and the record stays where it is. The
// numbers of the other records and the header's count therefore do not change, and the contact's
// texts remain in the file.
bool clsAddress::DeleteContactByNum(qint32 &Number)
{
    try {
        if (Number <= 0)
            throw badNumber();
        if (m_dbName.isEmpty() || !QFile::exists(m_dbName))
            return false;
        QFile f;
        // ExistingOnly keeps a book that vanished after the check above from being created empty.
        openBook(f, m_dbName, QIODevice::ReadWrite | QIODevice::ExistingOnly);
        const auto h = AddrDb::decodeHeader(readAt(f, 0, AddrDb::kHeaderSize));
        const qint32 count = h ? AddrDb::usableCount(h->count, f.size()) : 0;
        if (count == 0)
            return false;
        if (!signatureOk(h->signature, h->digest))
            throw corrupted();
        if (Number > count)
            throw VbError(kErrBadRecordNumber);
        auto r = AddrDb::decodeRecord(readAt(f, AddrDb::recordOffset(Number), AddrDb::kRecordSize));
        if (!r)
            throw VbError(62);
        r->digest = AddrDb::deletedMark();
        // The whole record is written back, with the bytes just read in every field but the
        // digest.
        writeAt(f, AddrDb::recordOffset(Number), AddrDb::encodeRecord(*r));
        return true;
    } catch (const VbError &e) {
        failureBox(QStringLiteral("DeleteContactByNum"), e.number, e.description);
        return false;
    }
}

QStringList clsAddress::GetGroupNames()
{
    const qint32 count = RecordsCount();
    // One entry more than there are records, so that names[i] belongs to record i. Entry 0 stays
    // empty, and so do the entries of deleted records.
    QStringList names(count + 1);
    for (qint32 i = 1; i <= count; ++i) {
        // GetRecordByNum takes its argument by non-const reference; the copy keeps the loop
        // counter out of its reach.
        qint32 n = i;
        if (!GetRecordByNum(n))
            break; // one box per walk: the next record fails the same way
        if (dID() != QLatin1String("-1"))
            names[i] = Group();
    }
    return names;
}

QStringList clsAddress::liveAddresses()
{
    QStringList list;
    const qint32 count = RecordsCount();
    for (qint32 i = 1; i <= count; ++i) {
        qint32 n = i;
        if (!GetRecordByNum(n))
            break;
        if (dID() != QLatin1String("-1"))
            list << Address().toLower();
    }
    return list;
}

bool clsAddress::FindContact()
{
    // The shorter forms each add one argument holding the omitted mark and pass on to the next
    // longer one. What a hit writes into such an added argument is lost, but the fields of this
    // object still hold the contact found.
    QString a = kUndef;
    return FindContact(a);
}

bool clsAddress::FindContact(QString &Address)
{
    QString n = kUndef;
    return FindContact(Address, n);
}

bool clsAddress::FindContact(QString &Address, QString &Name)
{
    QString n = kUndef;
    return FindContact(Address, Name, n);
}

bool clsAddress::FindContact(QString &Address, QString &Name, QString &Nick)
{
    QString p = kUndef;
    return FindContact(Address, Name, Nick, p);
}

bool clsAddress::FindContact(QString &Address, QString &Name, QString &Nick, QString &Phone)
{
    QString c = kUndef;
    return FindContact(Address, Name, Nick, Phone, c);
}

// Finds the first live record that meets any one of the criteria, not all of them. On a hit the
// five arguments are overwritten with that record's texts; without one they stay as they were,
// though the object's fields then hold the last record read.
bool clsAddress::FindContact(QString &Address, QString &Name, QString &Nick, QString &Phone, QString &Coment)
{
    try {
        if (Address == kUndef && Name == kUndef && Nick == kUndef && Phone == kUndef && Coment == kUndef) {
            ui::MsgBox(QStringLiteral("Не определены критерии поиска!\r\n"
                                      "Определите минимум одно из следующих полей: Address, Name, Nick, Phone или Contact."),
                       ui::vbExclamation, title());
            return false;
        }
        // Only the address is lowered here, because it is compared whole with ==, whereas
        // containsText ignores case by itself.
        const QString address = modCommon::TrimBlanks(Address).toLower();
        const QString name = modCommon::TrimBlanks(Name), nick = modCommon::TrimBlanks(Nick), phone = modCommon::TrimBlanks(Phone),
                      coment = modCommon::TrimBlanks(Coment);
        const qint32 count = RecordsCount();
        for (qint32 i = 1; i <= count; ++i) {
            qint32 n = i;
            if (!GetRecordByNum(n))
                break;
            if (dID() == QLatin1String("-1"))
                continue;
            // The parameters hide the methods of the same names, hence this->. An empty criterion
            // is not ignored: an empty Name matches the first live record that has a name, and an
            // empty Address one that has no address.
            if (this->Address().toLower() == address || containsText(this->Coment(), coment)
                || containsText(this->Phone(), phone) || containsText(this->Nick(), nick)
                || containsText(this->Name(), name)) {
                Address = this->Address();
                Name = this->Name();
                Nick = this->Nick();
                Phone = this->Phone();
                Coment = this->Coment();
                return true;
            }
        }
        return false;
    } catch (const VbError &e) {
        failureBox(QStringLiteral("FindContact"), e.number, e.description);
        return false;
    }
}

void clsAddress::DisplayContacts()
{
    QString a, n;
    DisplayContacts(a, n);
}

void clsAddress::DisplayContacts(QString &Address)
{
    QString n;
    DisplayContacts(Address, n);
}

void clsAddress::DisplayContacts(QString &Address, QString &Name)
{
    // Callers may pass on the mark from FindContact; it is turned into empty text here, so the
    // shorter forms can simply hand over empty strings.
    frmAddress::display(this, omittedAsEmpty(Address), omittedAsEmpty(Name));
}

void clsAddress::DisplayAddContacts()
{
    QString a, n;
    DisplayAddContacts(a, n);
}

void clsAddress::DisplayAddContacts(QString &Address)
{
    QString n;
    DisplayAddContacts(Address, n);
}

void clsAddress::DisplayAddContacts(QString &Address, QString &Name)
{
    // If this object is destroyed while openForNew runs, the pointer becomes null and the pending
    // events are not processed from here.
    QPointer<clsAddress> self(this);
    frmAdd::openForNew(this, omittedAsEmpty(Address), omittedAsEmpty(Name));
    if (self)
        QCoreApplication::processEvents();
}
