/*
 * Reads and writes binary records field by field, in either byte order. The reader borrows its
 * bytes and checks each read against the end through `take`; the writer owns a buffer that grows
 * with each field.
 */
#pragma once
// Little-endian reads over bytes we do not trust. A failed read makes ok()
// false for good; check once per record.
#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

// The bytes must outlive the reader and the views `bytes` returns. A failed read gives 0 or an
// empty view, which only `ok()` tells from real data.
class ByteReader {
public:
    explicit ByteReader(QByteArrayView data) : m_data(data) {}
    quint8 u8() { return take(1) ? quint8(*at(1)) : 0; }
    quint16 u16() { return take(2) ? qFromLittleEndian<quint16>(at(2)) : 0; }
    quint32 u32() { return take(4) ? qFromLittleEndian<quint32>(at(4)) : 0; }
    qint16 i16() { return qint16(u16()); }
    qint32 i32() { return qint32(u32()); }
    quint16 u16be() { return take(2) ? qFromBigEndian<quint16>(at(2)) : 0; }
    quint32 u32be() { return take(4) ? qFromBigEndian<quint32>(at(4)) : 0; }
    QByteArrayView bytes(qsizetype n) { return take(n) ? QByteArrayView(at(n), n) : QByteArrayView(); }
    bool skip(qsizetype n) { return take(n); }
    // Cannot revive a reader that has failed: the position then stays where it was.
    bool seek(qsizetype pos)
    {
        m_ok = m_ok && pos >= 0 && pos <= m_data.size();
        if (m_ok)
            m_pos = pos;
        return m_ok;
    }
    qsizetype pos() const { return m_pos; }
    qsizetype size() const { return m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool ok() const { return m_ok; }

private:
    bool take(qsizetype n)
    {
        // Comparing with what remains, instead of adding to the position first, keeps a huge `n`
        // from overflowing.
        m_ok = m_ok && n >= 0 && n <= remaining();
        if (m_ok)
            m_pos += n;
        return m_ok;
    }
    // Called after `take` has moved the position, so it steps back: a `u16` at 4 moves to 6 and
    // reads at 6 - 2 = 4.
    const char *at(qsizetype n) const { return m_data.data() + m_pos - n; }
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Little-endian writes into a growing buffer.
class ByteWriter {
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v) { char b[2]; qToLittleEndian(v, b); m_data.append(b, 2); }
    void u32(quint32 v) { char b[4]; qToLittleEndian(v, b); m_data.append(b, 4); }
    void i16(qint16 v) { u16(quint16(v)); }
    void i32(qint32 v) { u32(quint32(v)); }
    void u16be(quint16 v) { char b[2]; qToBigEndian(v, b); m_data.append(b, 2); }
    void u32be(quint32 v) { char b[4]; qToBigEndian(v, b); m_data.append(b, 4); }
    void bytes(QByteArrayView b) { m_data.append(b.data(), b.size()); }
    // A fixed-width field: cut to `width`, padded with NULs.
    void fixed(QByteArrayView b, qsizetype width)
    {
        // With a width of 5, "abc" gets two NULs and "abcdefg" becomes "abcde", which leaves no
        // NUL at the end.
        const qsizetype n = std::min(b.size(), width);
        m_data.append(b.data(), n);
        m_data.append(QByteArray(width - n, '\0'));
    }
    void zeros(qsizetype n) { m_data.append(QByteArray(n, '\0')); }
    const QByteArray &data() const { return m_data; }
    qsizetype size() const { return m_data.size(); }

private:
    QByteArray m_data;
};
