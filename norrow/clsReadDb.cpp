/*
 * Tells whether one message of a base is read. The first question opens the base that DBName
 * points to, and later ones reuse it until setDBName drops it.
 */
#include "clsReadDb.h"

#include "ComServer.h"

clsReadDb::clsReadDb() { ui::setAppTitle(QStringLiteral("Norrow")); }
clsReadDb::~clsReadDb() = default;

void clsReadDb::setDBName(const QString &v)
{
    m_dbName = v;
    m_base.reset();
}

qint32 clsReadDb::GetMessageStatusByNum(qint32 n)
{
    try {
        if (!m_base) {
            QString path = m_dbName;
            // A netmail folder comes as "<folder>\netmail.nrw".
            if (path.endsWith(QLatin1String("netmail.nrw"), Qt::CaseInsensitive)) {
                path.chop(int(qstrlen("netmail.nrw")));
                // Slashes of both kinds go, so "C:\mail\netmail.nrw" ends up as "C:\mail" before
                // the folder is opened.
                while (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
                    path.chop(1);
                m_base = MessageBase::create(BaseTypeCode::Msg);
            } else {
                m_base = MessageBase::createForPath(path);
            }
            if (!m_base)
                return 0;
            m_base->setDBName(path);
            m_base->OpenDB();
        }
        // A base that cannot be made, or a call that throws, gives the same 0 as an unread
        // message.
        return m_base->GetMessageStatusByNum(n, -1) == 1 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

VLR_COM_LIBRARY({
    {"clsReadDb", [] { return std::make_unique<clsReadDb>(); }},
})
