/*
 * Provides a library of test classes that are all one type, clsTestObject, told apart by the
 * ProgID make() builds from the library's base name and the class name. Calls from the host leave
 * lines in a property on qApp, which a test reads back to check what was called and in which
 * order. Another qApp property lets a test make creation of a chosen ProgID fail. Both need a live
 * application object.
 */
#include "TestServer.h"

#include "ComServer.h"

#include <QCoreApplication>
#include <QImage>
#include <QVariantMap>

namespace {
// The function's own address serves as a pointer into this library's code, from which
// LibraryBaseName derives the name.
const void *self() { return reinterpret_cast<const void *>(&self); }

// A ProgID the test asked to fail, with its number; 0 when none.
int failureFor(const QString &progId)
{
    // An unset property yields an empty map, so creation succeeds by default.
    const QVariantMap m = qApp->property("vlrComTestFailCreate").toMap();
    return m.value(progId).toInt();
}

std::unique_ptr<QObject> make(const char *cls)
{
    const QString progId = com::server::LibraryBaseName(self()) + QLatin1Char('.') + QLatin1String(cls);
    // Throws before the object exists, so a failed creation leaves no "create" line in the log.
    if (const int n = failureFor(progId))
        throw VbError(n, QStringLiteral("test failure"));
    return std::make_unique<clsTestObject>(progId);
}
} // namespace

clsTestObject::clsTestObject(QString progId) : m_progId(std::move(progId))
{
    // Boxes of this library carry its own title.
    ui::setAppTitle(com::server::LibraryBaseName(self()));
    log(QStringLiteral("create"));
}

int clsTestObject::ShowBox(const QString &text) { return ui::MsgBox(text, ui::vbOKOnly); }
clsTestObject::~clsTestObject() = default;

void clsTestObject::log(const QString &line) const
{
    // The property comes back as a copy, so the extended list has to be stored again.
    QStringList l = qApp->property("vlrComTestLog").toStringList();
    l << m_progId + QLatin1Char(' ') + line;
    qApp->setProperty("vlrComTestLog", l);
}

void clsTestObject::setDBName(const QString &v) { m_db = v; log(QStringLiteral("DBName=") + v); }
// Two property names feed each of m_editor and m_main; the logged name shows which one the host
// used, and a null object logs an empty name.
void clsTestObject::setEditorForm(QObject *v) { m_editor = v; log(QStringLiteral("EditorForm=") + (v ? v->objectName() : QString())); }
void clsTestObject::setMainForm(QObject *v) { m_main = v; log(QStringLiteral("MainForm=") + (v ? v->objectName() : QString())); }
void clsTestObject::setfrmMainForm(QObject *v) { m_main = v; log(QStringLiteral("frmMainForm=") + (v ? v->objectName() : QString())); }
void clsTestObject::setfrmMailEditorForm(QObject *v) { m_editor = v; log(QStringLiteral("frmMailEditorForm=") + (v ? v->objectName() : QString())); }

QString clsTestObject::About() const { return QStringLiteral("About ") + m_progId; }
// Uses the library name, so all classes here return the same menu text, unlike About().
QString clsTestObject::MenuItemString() const { return QStringLiteral("Menu ") + com::server::LibraryBaseName(self()); }

QVariant clsTestObject::ThumbImg() const
{
    QImage img(16, 16, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; the fill makes the picture predictable.
    img.fill(Qt::red);
    return img;
}

void clsTestObject::Work() { ++m_work; log(QStringLiteral("Work")); }
void clsTestObject::MenuExecute() { log(QStringLiteral("MenuExecute")); }
void clsTestObject::Fail(int number) { com::RaiseError(this, number, QStringLiteral("asked to fail")); }

QString clsTestObject::SelectedEcho()
{
    try {
        // Walks a dotted path from the main form, so that form must have been set first; a VbError
        // on the way is raised again from this object with its number and description kept.
        return com::Get(m_main.data(), QStringLiteral("EchoList.SelectedItem.Text")).toString();
    } catch (const VbError &e) {
        com::RaiseError(this, e.number, e.description);
        return QString();
    }
}

// The key and the argument to make() must match, since the argument decides the ProgID used in the
// log and the failure map.
#define VLR_TEST_CLASSES                                                  \
    {                                                                     \
        {"clsEchoNames", [] { return make("clsEchoNames"); }},            \
        {"clsReadDb", [] { return make("clsReadDb"); }},                  \
        {"clsAddress", [] { return make("clsAddress"); }},                \
        {"clsPlugin", [] { return make("clsPlugin"); }},                  \
        {"clsThing", [] { return make("clsThing"); }},                    \
    }

VLR_COM_CLASSES(VLR_TEST_CLASSES)

#if defined(VLR_TEST_REGISTRATION_FAILS)
// Registers nothing and says so.
VLR_COM_EXPORT int DllRegisterServer() { return com::E_FAIL; }
VLR_COM_EXPORT int DllUnregisterServer() { return com::S_OK; }
#elif !defined(VLR_TEST_NO_REGISTRATION)
// The default case; with VLR_TEST_NO_REGISTRATION defined, neither branch adds registration entry
// points.
VLR_COM_REGISTRATION()
#endif
