#pragma once
// Shared pieces of the address-book tests: a fresh book file and contacts.
#include "TestSupport.h"
#include "clsAddress.h"

#include <QFile>
#include <QString>

namespace perslisttest {

struct Contact {
    const char *group, *name, *nick, *address, *phone, *coment;
};

// A path of its own for each book; nothing is there yet.
inline QString freshBookPath()
{
    static int n = 0;
    const QString path = testsupport::scratchDir() + QStringLiteral("/addr%1.db").arg(++n);
    QFile::remove(path);
    return path;
}

inline void setContact(clsAddress &book, const Contact &c)
{
    book.setGroup(QString::fromUtf8(c.group));
    book.setName(QString::fromUtf8(c.name));
    book.setNick(QString::fromUtf8(c.nick));
    book.setAddress(QString::fromUtf8(c.address));
    book.setPhone(QString::fromUtf8(c.phone));
    book.setComent(QString::fromUtf8(c.coment));
}

inline bool addContact(clsAddress &book, const Contact &c)
{
    setContact(book, c);
    return book.AddRecord();
}

} // namespace perslisttest
