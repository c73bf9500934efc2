/*
 * Appends messages to a pair of files, an index of fixed-size records and a text file holding the
 * message bodies, in two formats. Both writers find the end of each file, raise the count from the
 * index header, append the body, rewrite the header and append a record that points at the body.
 * The Pocket format is little-endian and may code long bodies; the Mobile format is big-endian,
 * stores bodies as they are and keeps the date as text. The shared PocketWriter holds the running
 * total and the coder between calls, and a failed file step makes the writers return false.
 */
#include "modCommon.h"

#include "CodePage.h"
#include "RegularFile.h"
#include "UnixDateText.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace jamexport::modCommon {

namespace {

const char kPocketTag[4] = {'P', 'D', 'B', ' '};
const char kMobileTag[4] = {'M', 'B', 'H', ' '};

// A text in the Windows code page, cut to `width` and padded with blanks.
QByteArray fixedText(const QString &text, qsizetype width)
{
    // The first cut limits the work, the second holds the width in bytes after the conversion.
    // "Bob" at width 5 becomes "Bob" and two blanks.
    QByteArray b = CodePage::toCp1251(text.left(width));
    b = b.left(width);
    b.append(QByteArray(width - b.size(), ' '));
    return b;
}

void putLe(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Stored with the bytes swapped, so the number reads big-endian.
void putSwapped(QByteArray &out, qint32 v) { putLe(out, SwapLong(v)); }

// 1-based position after the file's end; 1 when it does not exist.
qint64 appendPosition(const QString &path)
{
    // A file of 100 bytes gives 101; an empty one gives 1, just like a missing one.
    const QFileInfo fi(path);
    return fi.exists() ? fi.size() + 1 : 1;
}

// Up to `n` bytes at the start of the file; missing or short files give zeros.
QByteArray readHead(const QString &path, qsizetype n, bool &ok)
{
    // Only a file that exists but cannot be opened clears `ok`. A missing one is no failure: its
    // zeros make the callers start counting at 1.
    ok = true;
    QByteArray head(n, '\0');
    QFile f;
    if (!QFile::exists(path))
        return head;
    if (!OpenRegularFile(f, path, QIODevice::ReadOnly)) {
        ok = false;
        return head;
    }
    const QByteArray got = f.read(n);
    // Replaces just the bytes that were read, so the result keeps its length `n` and leAt stays
    // within it.
    head.replace(0, got.size(), got);
    return head;
}

// Writes `bytes` at the 1-based position `pos`, creating the file when missing.
bool writeAt(const QString &path, qint64 pos, const QByteArray &bytes)
{
    QFile f;
    // ReadWrite keeps the present content; WriteOnly alone would truncate the file and lose the
    // earlier records.
    if (!OpenRegularFile(f, path, QIODevice::ReadWrite))
        return false;
    if (!f.seek(pos - 1))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    return f.flush();
}

qint32 leAt(const QByteArray &b, qsizetype off) { return qFromLittleEndian<qint32>(b.constData() + off); }

} // namespace

QString TextFilePath(const QString &indexPath, const QString &ext)
{
    // Drops the last three characters and keeps the dot, so `ext` comes without one: "area.idx"
    // with "hbt" gives "area.hbt". A path shorter than three characters leaves `ext` alone.
    return indexPath.left(std::max<qsizetype>(0, indexPath.size() - 3)) + ext;
}

qint32 SwapLong(qint32 value)
{
    // Unsigned, so that a negative value shifts in zeros and not its sign. 0x01020304 becomes
    // 0x04030201, and a second call restores it.
    const quint32 v = quint32(value);
    return qint32((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24));
}

PocketWriter &Pocket()
{
    static PocketWriter w;
    return w;
}

bool PocketWriter::WritePocketRecord(const QString &FileName, qint32 MsgNum, const QString &From, const QString &rTo,
                                     const QString &Subj, qint32 DateWritten, const QString &Message,
                                     qint32 ReplayTo, qint32 ReplayFirst, qint32 ReplayNext, qint32 LastRead)
{
    // Zero marks a writer with no total yet; the bias keeps short early texts from being coded.
    if (m_total == 0)
        m_total = 1024;
    const QString textPath = TextFilePath(FileName, QStringLiteral("hbt"));
    qint64 indexPos = appendPosition(FileName);
    // Taken before the text is written, since the record must hold where the text starts.
    const qint64 textPos = appendPosition(textPath);

    bool ok = false;
    QByteArray header = readHead(FileName, PocketHeaderSize, ok);
    if (!ok)
        return false;
    const qint32 count = leAt(header, 4) + 1;
    header = QByteArray(kPocketTag, 4);
    putLe(header, count);
    putLe(header, LastRead);
    // A new or empty index has no header yet, so its first record goes right behind the space the
    // header will fill.
    if (indexPos == 1)
        indexPos = PocketHeaderSize + 1;

    // Texts longer than the running average (biased by 1024 over the file's
    // records) are coded; the others are stored as they are.
    QByteArray text = CodePage::toCp1251(Message);
    // Adds the size before coding. With a fresh total, a first text of 500 bytes gives 1524 / 1
    // and is stored; a second of 3000 gives 4524 / 2 = 2262 and is coded.
    m_total += text.size();
    const qint64 threshold = m_total / std::max<qint32>(count, 1);
    if (text.size() > threshold) {
        if (!m_coder)
            m_coder = std::make_unique<clsHuffman>();
        text = m_coder->encode(text);
    }

    // Text first, then the header that counts the record, then the record.
    if (!writeAt(textPath, textPos, text))
        return false;
    if (!writeAt(FileName, 1, header))
        return false;

    QByteArray rec(kPocketTag, 4);
    putLe(rec, MsgNum);
    rec += fixedText(From, TextFieldWidth);
    putLe(rec, DateWritten);
    rec += fixedText(rTo, TextFieldWidth);
    putLe(rec, qint32(textPos));
    rec += fixedText(Subj, TextFieldWidth);
    // The size after any coding, which is the number of bytes in the text file from textPos on.
    putLe(rec, qint32(text.size()));
    putLe(rec, ReplayTo);
    putLe(rec, ReplayFirst);
    putLe(rec, ReplayNext);
    // Records are found by position, so a change to any field must keep this size.
    Q_ASSERT(rec.size() == PocketRecordSize);
    return writeAt(FileName, indexPos, rec);
}

bool WritePocketRecord(const QString &FileName, qint32 MsgNum, const QString &From, const QString &rTo,
                       const QString &Subj, qint32 DateWritten, const QString &Message, qint32 ReplayTo,
                       qint32 ReplayFirst, qint32 ReplayNext, qint32 LastRead)
{
    // Goes through the shared writer, so the total and the coder carry over from call to call.
    return Pocket().WritePocketRecord(FileName, MsgNum, From, rTo, Subj, DateWritten, Message, ReplayTo, ReplayFirst,
                                      ReplayNext, LastRead);
}

bool WriteMobileRecord(const QString &FileName, qint32 MsgNum, const QString &From, const QString &rTo,
                       const QString &Subj, qint32 DateWritten, const QString &Message, qint32 LastRead)
{
    const QString textPath = TextFilePath(FileName, QStringLiteral("mbt"));
    qint64 indexPos = appendPosition(FileName);
    const qint64 textPos = appendPosition(textPath);

    bool ok = false;
    QByteArray header = readHead(FileName, MobileHeaderSize, ok);
    if (!ok)
        return false;
    // The count is stored big-endian: bytes 00 00 00 05 load as 0x05000000, swap to 5 and give 6.
    const qint32 count = SwapLong(leAt(header, 4)) + 1;
    header = QByteArray(kMobileTag, 4);
    putSwapped(header, count);
    putSwapped(header, LastRead);
    if (indexPos == 1)
        indexPos = MobileHeaderSize + 1;

    const QByteArray text = CodePage::toCp1251(Message);
    if (!writeAt(textPath, textPos, text))
        return false;
    if (!writeAt(FileName, 1, header))
        return false;

    QByteArray rec(kMobileTag, 4);
    putSwapped(rec, MsgNum);
    putSwapped(rec, qint32(textPos));
    putSwapped(rec, qint32(text.size()));
    rec += fixedText(From, TextFieldWidth);
    // The date is cut and padded like the names, so its length cannot shift the fields behind it.
    rec += fixedText(Mod_UnixTime::sUnixDate(DateWritten, 0).left(DateFieldWidth), DateFieldWidth);
    rec += fixedText(rTo, TextFieldWidth);
    rec += fixedText(Subj, TextFieldWidth);
    Q_ASSERT(rec.size() == MobileRecordSize);
    return writeAt(FileName, indexPos, rec);
}

} // namespace jamexport::modCommon
