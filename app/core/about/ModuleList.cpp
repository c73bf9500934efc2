/*
 * Builds the numbered module list by calling one function per module, and makes such functions for
 * QObjects whose About is looked up by name at call time.
 */
#include "ModuleList.h"

#include "VbError.h"

#include <QMetaMethod>
#include <QPointer>
#include <exception>
#include <optional>

namespace {

std::optional<QString> aboutText(const AboutSource &source)
{
    if (!source)
        return std::nullopt;
    try {
        return source();
    } catch (const std::exception &) {
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QString BuildModuleList(const ModuleSources &sources)
{
    const QString crlf = QStringLiteral("\r\n");
    QString list;
    if (const auto text = aboutText(sources.echoReader))
        list += QStringLiteral("1. ") + *text + crlf;
    // Counts places, not successes: if the first of two plug-ins fails, the second is still 3 and
    // the address book 4.
    int number = 2;
    for (const AboutSource &plugin : sources.plugins) {
        if (const auto text = aboutText(plugin))
            list += QString::number(number) + QStringLiteral(". ") + *text + crlf;
        ++number;
    }
    if (const auto text = aboutText(sources.addressBook))
        list += QString::number(number) + QStringLiteral(". ") + *text;
    return list;
}

AboutSource AboutSourceOf(QObject *object)
{
    // Becomes null when the object is destroyed, so the returned function may outlive it.
    QPointer<QObject> guarded(object);
    return [guarded]() -> QString {
        if (!guarded)
            throw VbError(VbErr::ObjectNotSet);
        const QVariant value = guarded->property("About");
        if (value.isValid())
            return value.toString();
        const QMetaObject *mo = guarded->metaObject();
        // Inherited methods are searched too. A member whose call fails, say for a return type
        // other than QString, is passed over and the search goes on.
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.name() == "About" && m.parameterCount() == 0) {
                QString text;
                if (m.invoke(guarded.data(), Qt::DirectConnection, Q_RETURN_ARG(QString, text)))
                    return text;
            }
        }
        throw VbError(VbErr::NoSuchMember);
    };
}
