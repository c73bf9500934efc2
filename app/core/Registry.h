#pragma once
// The four plain routines over the registry. Values are texts (REG_SZ).
#include "RegistryStore.h"

#include <QString>

namespace Registry {

constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;
constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;

// The stored text, cut at its first NUL; the default when the key or value is
// missing, of another type, unreadable or empty.
QString GetRegString(RegRoot root, const QString &subkey, const QString &name, const QString &defaultValue);
// Creates every missing level, then stores the text. False when the store refused the write.
bool SaveRegString(RegRoot root, const QString &subkey, const QString &name, const QString &text);
void DeleteRegKey(RegRoot root, const QString &subkey);
void DeleteRegValue(RegRoot root, const QString &subkey, const QString &name);

} // namespace Registry
