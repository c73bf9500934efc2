#include "BaseBusy.h"

#include "BusyBases.h"
#include "MessageBase.h"
#include "Ui.h"

#include <QStringList>

namespace BaseBusy {

namespace {

struct State {
    int depth = 0;
    QStringList areas; // met busy in the running command, in order
    std::function<QString(const QString &)> namer;
};

State &state()
{
    static State s;
    return s;
}

QString areaNameOf(const MessageBase &base)
{
    const State &s = state();
    QString name = s.namer ? s.namer(base.DBName()) : QString();
    if (name.isEmpty())
        name = base.EchoName();
    return name.isEmpty() ? base.DBName() : name;
}

void show(const QStringList &areas)
{
    ui::MsgBox(BoxText(areas), ui::vbOKOnly | ui::vbExclamation, ui::appTitle());
}

} // namespace

QString Text() { return QStringLiteral("База сообщений занята другой программой."); }

QString BoxText(const QStringList &areas)
{
    return Text() + QStringLiteral("\r\n") + (areas.size() > 1 ? QStringLiteral("Области: ") : QStringLiteral("Область: "))
           + areas.join(QStringLiteral(", "));
}

void setAreaNamer(std::function<QString(const QString &dbName)> namer) { state().namer = std::move(namer); }

void Met(const MessageBase &base)
{
    State &s = state();
    const QString name = areaNameOf(base);
    if (s.depth == 0) {
        show({name});
        return;
    }
    if (!s.areas.contains(name))
        s.areas << name;
}

Command::Command()
{
    ++state().depth;
    BusyBases::BeginCommand();
}

Command::~Command()
{
    BusyBases::EndCommand();
    State &s = state();
    if (--s.depth > 0 || s.areas.isEmpty())
        return;
    const QStringList areas = std::exchange(s.areas, QStringList());
    try {
        show(areas);
    } catch (...) {
        // A box that cannot be shown ends nothing here.
    }
}

} // namespace BaseBusy
