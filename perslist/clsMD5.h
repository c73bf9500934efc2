#pragma once
// MD5 message digests (RFC 1321), handed out as 32 upper-case hexadecimal
// digits. Texts are digested as their Windows-1251 bytes, one byte per character.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>

class clsMD5 : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString RegisterA READ RegisterA)
    Q_PROPERTY(QString RegisterB READ RegisterB)
    Q_PROPERTY(QString RegisterC READ RegisterC)
    Q_PROPERTY(QString RegisterD READ RegisterD)
public:
    clsMD5();

    // State words in signed decimal.
    QString RegisterA() const;
    QString RegisterB() const;
    QString RegisterC() const;
    QString RegisterD() const;

    // Digest of a file's content; a file that cannot be read fails the call (53, 75, 57).
    Q_INVOKABLE QString DigestFileToHexStr(QString &FileName);
    Q_INVOKABLE QString DigestStrToHexStr(QString &SourceString);
    // Digest text of the state as it stands.
    Q_INVOKABLE QString GetValues() const;
    Q_INVOKABLE void MD5Init();
    Q_INVOKABLE void MD5Final();
    // Feeds bytes 0 to InputLen - 1 of the buffer; a length past its end fails the call (9).
    Q_INVOKABLE void MD5Update(qint32 &InputLen, QByteArray &InputBuffer);
    // Rotates left by bits modulo 32 (a negative count rotates nothing);
    // value takes the result, bits the remainder.
    Q_INVOKABLE qint32 LongLeftRotate(qint32 &value, qint32 &bits);

    // For callers in this library: the digest of a text / of bytes.
    QString digestText(const QString &text);
    QString digestBytes(QByteArrayView bytes);

private:
    void update(QByteArrayView bytes);
    void transform(const unsigned char *block);
    std::array<quint32, 4> m_state{};
    quint64 m_count = 0; // bytes fed since MD5Init
    std::array<unsigned char, 64> m_buffer{};
};
