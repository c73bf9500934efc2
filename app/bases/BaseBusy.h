#pragma once
// A base another program keeps locked. While a user command runs (an area
// opening, a message shown, an editor opened) the base classes note such a
// base instead of telling of it at each call: what they could not write there
// (a read mark, a last-read position) is skipped, and when the command ends
// one box names the areas met busy. Outside a command the box comes at once.
#include <QString>

#include <functional>

class MessageBase;

namespace BaseBusy {

// "База сообщений занята другой программой."
QString Text();

// The base's lock stayed held through the wait: its write was skipped.
void Met(const MessageBase &base);

// The name of an area by its base file (the main window's area list); an empty
// answer names the base by itself.
void setAreaNamer(std::function<QString(const QString &dbName)> namer);

// The box's text for the areas named.
QString BoxText(const QStringList &areas);

// A user command's span: the bases it finds held are waited for once and told
// of once, when the outermost span ends.
class Command {
public:
    Command();
    ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;
};

} // namespace BaseBusy
