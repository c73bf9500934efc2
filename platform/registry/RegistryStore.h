#pragma once
// The registry of the program: hierarchical keys holding typed values, kept in
// one SQLite file ($VLR_REGISTRY, else ~/.config/VLR/registry.db). Key paths and
// value names compare without regard to case; a value name may hold any character.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

enum class RegRoot { CurrentUser = 0, LocalMachine = 1 };

// Value types as the Windows registry numbers them.
enum RegType : int { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

struct RegValue {
    int type = REG_NONE;
    QByteArray data;
};

namespace RegistryStore {

// Path of the database in use; follows $VLR_REGISTRY when it changes.
QString databasePath();

bool keyExists(RegRoot root, const QString &keyPath);
// Creates the key and every missing level above it.
bool createKey(RegRoot root, const QString &keyPath);
std::optional<RegValue> queryValue(RegRoot root, const QString &keyPath, const QString &name);
// Writes one value atomically, creating the key path when missing.
bool setValue(RegRoot root, const QString &keyPath, const QString &name, const RegValue &value);
bool deleteValue(RegRoot root, const QString &keyPath, const QString &name);
// Deletes one key with its values; like the registry, refuses a key that has subkeys.
bool deleteKey(RegRoot root, const QString &keyPath);
QStringList valueNames(RegRoot root, const QString &keyPath);
QStringList subkeyNames(RegRoot root, const QString &keyPath);

// Key paths are kept with single backslashes and no leading or trailing one.
QString normalizeKeyPath(const QString &keyPath);

// Groups the writes made while it lives into one transaction, so a long row of
// writes costs one commit. Scopes nest; the outermost one commits when it ends.
// Each write still answers for itself: a failed one is undone alone and reported
// by its own call, the writes around it stay. The transaction starts with the
// first write, so a scope that writes nothing holds no lock.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
    // Ends the scope before its end of life; false when the closing commit failed.
    bool end();

private:
    bool m_open = true;
};

} // namespace RegistryStore
