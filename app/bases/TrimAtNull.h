/*
 * Extracts the text of NUL-padded record fields, for raw bytes and for decoded text alike.
 */
#pragma once
// Cuts a fixed-width field at its first NUL; trims nothing else.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline QByteArray TrimAtNull(QByteArrayView field)
{
    const qsizetype n = field.indexOf('\0');
    // A field filled to its last byte has no NUL and is kept whole.
    return (n < 0 ? field : field.first(n)).toByteArray();
}

inline QByteArray TrimAtNull(const QByteArray &field) { return TrimAtNull(QByteArrayView(field)); }
inline QByteArray TrimAtNull(const char *field) { return TrimAtNull(QByteArrayView(field)); }

inline QString TrimAtNull(const QString &text)
{
    const qsizetype n = text.indexOf(QChar(0));
    return n < 0 ? text : text.left(n);
}
