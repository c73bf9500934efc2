#pragma once
// Outside reader of read marks: DBName names a base file (.jhr, .sqd, .hdr) or
// a netmail folder followed by "\netmail.nrw"; GetMessageStatusByNum(n) is 1
// when message n of that base is read, else 0.
#include "MessageBase.h"

#include <QObject>
#include <memory>

class clsReadDb : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DBName READ DBName WRITE setDBName)
public:
    clsReadDb();
    ~clsReadDb() override;

    QString DBName() const { return m_dbName; }
    void setDBName(const QString &v);
    Q_INVOKABLE qint32 GetMessageStatusByNum(qint32 n);

private:
    QString m_dbName;
    std::unique_ptr<MessageBase> m_base; // opened on first use
};
