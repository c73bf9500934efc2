// Late binding by member name over the meta-object system.
#include "ComObject.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <array>

namespace com {

namespace {

// Dynamic property through which a member hands its failure to the caller;
// kept on the object, so it reaches a caller in another library too.
const char *const kErrorNumber = "_vlr_com_error_number";
const char *const kErrorText = "_vlr_com_error_text";

bool sameName(QByteArrayView a, const QString &b, Qt::CaseSensitivity cs)
{
    return QString::fromLatin1(a).compare(b, cs) == 0;
}

int findProperty(const QMetaObject *mo, const QString &name)
{
    // The exact pass covers the whole list before case is ignored. With properties "text" and
    // "Text", asking for "Text" finds the second one although the first has the lower index.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (int i = 0; i < mo->propertyCount(); ++i)
            if (sameName(mo->property(i).name(), name, cs))
                return i;
    return -1;
}

// Methods (slots and invokables) of the name; count < 0 takes any count.
std::optional<QMetaMethod> findMethod(const QMetaObject *mo, const QString &name, int count, bool *nameSeen)
{
    // An exact name with the wrong argument count does not end the search; the second pass may
    // still find a method that differs in case and has the right count. nameSeen is set but never
    // reset, so the caller starts it at false and can then tell a wrong count from an unknown
    // name.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal || m.access() == QMetaMethod::Private)
                continue;
            if (!sameName(m.name(), name, cs))
                continue;
            if (nameSeen)
                *nameSeen = true;
            if (count < 0 || m.parameterCount() == count)
                return m;
        }
    }
    return std::nullopt;
}

QObject *findChildNamed(QObject *obj, const QString &name)
{
    if (QObject *c = obj->findChild<QObject *>(name))
        return c;
    // Searches the whole tree below the object, not just its direct children, so a control nested
    // in a frame is found by its name alone.
    const QList<QObject *> all = obj->findChildren<QObject *>();
    for (QObject *c : all)
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

[[noreturn]] void fail(qint32 number, const QString &member)
{
    QString text = VbError::standardDescription(number);
    // These two numbers have no entry in standardDescription and would otherwise get its general
    // fallback text.
    if (number == ErrWrongArgCount)
        text = QStringLiteral("Wrong number of arguments or invalid property assignment");
    else if (number == ErrReadOnly)
        text = QStringLiteral("Can't assign to read-only property");
    throw VbError(number, text + QStringLiteral(" (") + member + QLatin1Char(')'));
}

void clearRaised(QObject *obj)
{
    if (obj->property(kErrorNumber).isValid()) {
        // Setting a dynamic property to an invalid QVariant removes it, which is how the object
        // returns to "no error raised".
        obj->setProperty(kErrorNumber, QVariant());
        obj->setProperty(kErrorText, QVariant());
    }
}

void throwRaised(QObject *obj)
{
    const QVariant n = obj->property(kErrorNumber);
    if (!n.isValid())
        return;
    // The text is read before clearRaised removes it, and the clearing comes before the throw so
    // that this error is not reported again by a later call.
    const QString text = obj->property(kErrorText).toString();
    clearRaised(obj);
    throw VbError(n.toInt(), text);
}

bool isOutParameter(const QByteArray &typeName)
{
    // "QString&" is an out parameter; "QString" and "const QString&" are not.
    return typeName.endsWith('&') && !typeName.startsWith("const ");
}

// Runs a call into member code; a C++ exception that escapes it is contained here.
template <class F>
auto guarded(QObject *obj, const QString &member, F &&f)
{
    // Drops an error left over from an earlier call, which would otherwise be blamed on this one.
    // The object is used again after f returns, so it must survive the call.
    clearRaised(obj);
    try {
        auto r = f();
        // A raised error wins over the result: the value in r is dropped and the caller gets the
        // exception.
        throwRaised(obj);
        return r;
    } catch (const VbError &) {
        // Covers the error just thrown by throwRaised, which must reach the caller with its own
        // number and not become an automation error.
        throw;
    } catch (...) {
        clearRaised(obj);
        throw VbError(ErrAutomation, QStringLiteral("Automation error (") + member + QLatin1Char(')'));
    }
}

// `byRef`, when given, receives the values of the arguments the member takes
// by non-const reference, as the member left them.
QVariant invoke(QObject *obj, const QMetaMethod &m, const QVariantList &args, const QString &member,
                QVariantList *byRef = nullptr)
{
    // QMetaMethod::invoke takes at most ten arguments through this interface, and the ga array has
    // the same size.
    if (args.size() > 10)
        fail(ErrWrongArgCount, member);
    // Sized once and not resized afterwards, because the generic arguments hold raw pointers to
    // the values in it.
    QVariantList conv(args.size());
    QList<QByteArray> typeNames(args.size()); // the arguments point into these
    std::array<QGenericArgument, 10> ga{};
    for (int i = 0; i < args.size(); ++i) {
        QMetaType pt = m.parameterMetaType(i);
        const QByteArray declared = m.parameterTypeName(i);
        if (isOutParameter(declared)) // the meta-object knows "QString&" by its name only
            pt = QMetaType::fromName(declared.chopped(1));
        // A QVariant parameter needs the address of the variant itself; the other types need the
        // address of the value inside it.
        if (pt.id() == QMetaType::QVariant) {
            conv[i] = args[i];
            ga[i] = QGenericArgument("QVariant", &conv[i]);
            continue;
        }
        conv[i] = args[i];
        // Converts in place when the types differ, for example the text "12" for an int parameter;
        // a value that cannot be converted is error 13 and the member is not run.
        if (conv[i].metaType() != pt && !conv[i].convert(pt))
            fail(VbErr::TypeMismatch, member);
        typeNames[i] = m.parameterTypeName(i);
        ga[i] = QGenericArgument(typeNames[i].constData(), conv[i].constData());
    }
    const QMetaType rt = m.returnMetaType();
    const bool isVoid = rt.id() == QMetaType::Void || !rt.isValid();
    // Builds a default value of the return type, giving the member storage to write its result
    // into. A void method leaves an invalid QVariant.
    QVariant ret = isVoid ? QVariant() : QVariant(rt);
    QGenericReturnArgument gr = isVoid ? QGenericReturnArgument() : QGenericReturnArgument(m.typeName(), ret.data());
    const bool ok = guarded(obj, member, [&] {
        return m.invoke(obj, Qt::DirectConnection, gr, ga[0], ga[1], ga[2], ga[3], ga[4], ga[5], ga[6], ga[7], ga[8], ga[9]);
    });
    if (!ok)
        fail(ErrAutomation, member);
    // Reached only after a call that neither failed nor raised an error. Only the out parameters
    // are replaced, with values in the declared type; the other arguments keep the type the caller
    // gave them.
    if (byRef)
        for (int i = 0; i < args.size(); ++i)
            if (isOutParameter(m.parameterTypeName(i)))
                (*byRef)[i] = conv[i];
    // Here ret is a variant holding another variant, so the inner one is returned; otherwise the
    // caller would see the type QVariant instead of the real value.
    if (rt.id() == QMetaType::QVariant)
        return ret.value<QVariant>();
    return ret;
}

// One member read: property, method without arguments, or a named child.
QVariant getOne(QObject *obj, const QString &name)
{
    if (!obj)
        fail(VbErr::ObjectNotSet, name);
    const QMetaObject *mo = obj->metaObject();
    // Properties come first, then methods, then children, so a property hides a child of the same
    // name.
    const int p = findProperty(mo, name);
    if (p >= 0) {
        const QMetaProperty prop = mo->property(p);
        return guarded(obj, name, [&] { return prop.read(obj); });
    }
    bool seen = false;
    if (auto m = findMethod(mo, name, 0, &seen))
        return invoke(obj, *m, {}, name);
    // A method of this name that needs arguments is error 450, and no child is looked for.
    if (seen)
        fail(ErrWrongArgCount, name);
    if (QObject *child = findChildNamed(obj, name))
        return FromObject(child);
    fail(VbErr::NoSuchMember, name);
}

// Walks all but the last part of a dotted path; returns the object holding the last one.
QObject *walk(QObject *obj, const QString &path, QString *last)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    // For "EchoList.SelectedItem.Text" the loop reads EchoList and SelectedItem, and Text goes to
    // last. A name without a dot skips the loop and leaves the starting object.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QVariant v = getOne(obj, parts[i]);
        obj = ToObject(v);
        if (!obj)
            fail(VbErr::ObjectNotSet, parts[i]);
    }
    *last = parts.last();
    if (!obj)
        fail(VbErr::ObjectNotSet, *last);
    return obj;
}

} // namespace

QObject *ToObject(const QVariant &value)
{
    if (!value.isValid())
        return nullptr;
    // Accepts a pointer to any QObject class, registered for conversion or not. Reading it as
    // QObject * relies on moc's rule that QObject comes first among the base classes.
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        return *static_cast<QObject *const *>(value.constData());
    if (value.canConvert<QObject *>())
        return value.value<QObject *>();
    return nullptr;
}

QVariant Get(QObject *obj, const QString &member)
{
    QString last;
    QObject *o = walk(obj, member, &last);
    return getOne(o, last);
}

void Set(QObject *obj, const QString &member, const QVariant &value)
{
    QString last;
    QObject *o = walk(obj, member, &last);
    const QMetaObject *mo = o->metaObject();
    const int p = findProperty(mo, last);
    // Only properties can be assigned, so the name of a method or a child also ends in error 438.
    if (p < 0)
        fail(VbErr::NoSuchMember, member);
    const QMetaProperty prop = mo->property(p);
    if (!prop.isWritable())
        fail(ErrReadOnly, member);
    QVariant v = value;
    const QMetaType pt = prop.metaType();
    if (pt.id() != QMetaType::QVariant && v.metaType() != pt && !v.convert(pt))
        fail(VbErr::TypeMismatch, member);
    const bool ok = guarded(o, member, [&] { return prop.write(o, v); });
    if (!ok)
        fail(VbErr::TypeMismatch, member);
}

QVariant Call(QObject *obj, const QString &member, const QVariantList &args)
{
    QString last;
    QObject *o = walk(obj, member, &last);
    // Without arguments the name may also be a property or a child; with arguments only methods
    // are considered.
    if (args.isEmpty())
        return getOne(o, last);
    bool seen = false;
    if (auto m = findMethod(o->metaObject(), last, int(args.size()), &seen))
        return invoke(o, *m, args, member);
    fail(seen ? ErrWrongArgCount : VbErr::NoSuchMember, member);
}

QVariant CallByRef(QObject *obj, const QString &member, QVariantList &args)
{
    QString last;
    QObject *o = walk(obj, member, &last);
    bool seen = false;
    // args is both source and target here: invoke works on its converted values and writes back
    // after the call. Unlike Call, a method is tried before a property when there are no
    // arguments.
    if (auto m = findMethod(o->metaObject(), last, int(args.size()), &seen))
        return invoke(o, *m, args, member, &args);
    if (args.isEmpty())
        return getOne(o, last);
    fail(seen ? ErrWrongArgCount : VbErr::NoSuchMember, member);
}

void RaiseError(QObject *self, qint32 number, const QString &description)
{
    if (!self)
        return;
    // Only records the error and returns, so the member must still return by itself. The caller's
    // guarded() picks it up afterwards, and a second call before that replaces the first error.
    self->setProperty(kErrorNumber, number);
    self->setProperty(kErrorText, description.isEmpty() ? VbError::standardDescription(number) : description);
}

} // namespace com
