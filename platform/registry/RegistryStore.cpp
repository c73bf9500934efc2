/*
 * Stores registry keys and values in two SQLite tables reached through one shared connection.
 * Operations on keys and values lock the Db mutex, get the handle from Db::get() and run prepared
 * statements; writes are wrapped in a WriteTx, which undoes itself unless commit() succeeds. Batch
 * only counts open scopes: the first write inside one begins the transaction, writes then run as
 * savepoints in it, and the outermost end() commits. Lookups use case-folded columns, while
 * listings return the spelling as stored.
 */
#include "RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>
#include <utility>
#include <sqlite3.h>

namespace {

// Case folding for comparisons; the original spelling is kept for listing.
QString fold(const QString &s) { return s.toCaseFolded(); }

// Owns the single connection and the batch state. Callers hold the mutex around get() and for as
// long as they use the handle, since get() may close it when the path changes.
class Db {
public:
    ~Db() { close(); }

    // Opens (or reopens when $VLR_REGISTRY changed) the database; null on failure.
    sqlite3 *get()
    {
        const QString path = RegistryStore::databasePath();
        if (m_db && path == m_path)
            return m_db;
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); // an open batch keeps its writes
        close();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            close();
            return nullptr;
        }
        // Waits up to 5 seconds for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(m_db, 5000);
        // WAL with normal sync: each write is atomic and a row of writes stays cheap.
        const char *schema =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS regkey(root INTEGER NOT NULL, kfold TEXT NOT NULL, path TEXT NOT NULL,"
            " PRIMARY KEY(root, kfold));"
            "CREATE TABLE IF NOT EXISTS regvalue(root INTEGER NOT NULL, kfold TEXT NOT NULL, nfold TEXT NOT NULL,"
            " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB, PRIMARY KEY(root, kfold, nfold));";
        if (sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            close();
            return nullptr;
        }
        m_path = path;
        return m_db;
    }

    void close()
    {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        m_path.clear();
    }

    // Recursive because deleteKey() holds it while calling keyExists() and subkeyNames(), which
    // lock it again.
    std::recursive_mutex mutex;
    int batchDepth = 0;     // open Batch scopes
    bool batchLost = false; // the open batch's transaction was rolled back by an error

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
};

Db &db()
{
    static Db instance;
    return instance;
}

// A prepared statement that finalizes itself.
class Stmt {
public:
    // A null handle or bad SQL leaves the statement null; callers check ok() before binding.
    // Parameters count from 1, result columns from 0.
    Stmt(sqlite3 *db, const char *sql) { if (db) sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    bool ok() const { return m_stmt != nullptr; }
    void bind(int i, int v) { sqlite3_bind_int(m_stmt, i, v); }
    void bind(int i, const QString &s)
    {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const QByteArray &b) { sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT); }
    int step() { return sqlite3_step(m_stmt); }
    sqlite3_stmt *raw() { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

QString columnText(sqlite3_stmt *s, int col)
{
    // Text is fetched before its length: the call may convert the value, and the byte count then
    // refers to the UTF-8 form.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, col)) : QString();
}

bool exec(sqlite3 *h, const char *sql) { return h && sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// One write: a transaction of its own, or, inside a Batch, a savepoint in the
// batch's transaction (begun by the first write) so that a failure undoes this
// write alone. The caller holds the mutex.
class WriteTx {
public:
    explicit WriteTx(sqlite3 *h) : m_h(h)
    {
        if (!h)
            return;
        // Autocommit still on inside a batch means no write has begun its transaction yet.
        // IMMEDIATE takes the write lock now, so contention shows up here and not halfway through
        // the write.
        if (db().batchDepth > 0 && sqlite3_get_autocommit(h) && !exec(h, "BEGIN IMMEDIATE"))
            return;
        m_savepoint = !sqlite3_get_autocommit(h);
        m_ok = exec(h, m_savepoint ? "SAVEPOINT vlr_write" : "BEGIN IMMEDIATE");
    }
    ~WriteTx()
    {
        if (m_ok)
            rollback();
    }
    bool ok() const { return m_ok; }
    bool commit()
    {
        if (!m_ok)
            return false;
        if (exec(m_h, m_savepoint ? "RELEASE vlr_write" : "COMMIT")) {
            m_ok = false;
            return true;
        }
        // A failed COMMIT, on a busy database for instance, can leave the transaction open, so it
        // is rolled back.
        return rollback();
    }
    // Undoes this write; always false, the result of the write.
    bool rollback()
    {
        if (m_ok && m_savepoint) {
            // ROLLBACK TO undoes the changes but keeps the savepoint on the stack; RELEASE removes
            // it.
            exec(m_h, "ROLLBACK TO vlr_write");
            exec(m_h, "RELEASE vlr_write");
            // Some errors (disk full, I/O) end the whole transaction: the batch lost its writes.
            if (sqlite3_get_autocommit(m_h))
                db().batchLost = true;
        } else if (m_ok) {
            exec(m_h, "ROLLBACK");
        }
        m_ok = false;
        return false;
    }

private:
    sqlite3 *m_h;
    bool m_ok = false;
    bool m_savepoint = false;
};

// Inserts the key and all its parents; caller holds a transaction.
bool insertKeyLevels(sqlite3 *h, RegRoot root, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString cur;
    // For Software\VLR\Main this adds Software, Software\VLR and Software\VLR\Main. IGNORE keeps
    // the first spelling of levels that exist; an empty path adds nothing and succeeds.
    for (const QString &p : parts) {
        cur = cur.isEmpty() ? p : cur + QLatin1Char('\\') + p;
        Stmt st(h, "INSERT OR IGNORE INTO regkey(root, kfold, path) VALUES(?,?,?)");
        if (!st.ok())
            return false;
        st.bind(1, int(root));
        st.bind(2, fold(cur));
        st.bind(3, cur);
        if (st.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

} // namespace

namespace RegistryStore {

QString databasePath()
{
    // Read afresh on each call, which lets Db::get() notice a change; an empty variable counts as
    // unset.
    const QByteArray env = qgetenv("VLR_REGISTRY");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config/VLR/registry.db");
}

QString normalizeKeyPath(const QString &keyPath)
{
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool keyExists(RegRoot root, const QString &keyPath)
{
    std::lock_guard lock(db().mutex);
    const QString path = normalizeKeyPath(keyPath);
    // The empty path is the root itself, which has no row but exists.
    if (path.isEmpty())
        return true;
    Stmt st(db().get(), "SELECT 1 FROM regkey WHERE root=? AND kfold=?");
    if (!st.ok())
        return false;
    st.bind(1, int(root));
    st.bind(2, fold(path));
    return st.step() == SQLITE_ROW;
}

bool createKey(RegRoot root, const QString &keyPath)
{
    std::lock_guard lock(db().mutex);
    sqlite3 *h = db().get();
    WriteTx tx(h);
    if (!tx.ok() || !insertKeyLevels(h, root, normalizeKeyPath(keyPath)))
        return tx.rollback();
    return tx.commit();
}

std::optional<RegValue> queryValue(RegRoot root, const QString &keyPath, const QString &name)
{
    std::lock_guard lock(db().mutex);
    Stmt st(db().get(), "SELECT type, data FROM regvalue WHERE root=? AND kfold=? AND nfold=?");
    if (!st.ok())
        return std::nullopt;
    st.bind(1, int(root));
    st.bind(2, fold(normalizeKeyPath(keyPath)));
    st.bind(3, fold(name));
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    RegValue v;
    v.type = sqlite3_column_int(st.raw(), 0);
    const auto *blob = static_cast<const char *>(sqlite3_column_blob(st.raw(), 1));
    // SQLite returns a null pointer for a zero-length blob, which becomes empty data rather than a
    // missing value.
    v.data = QByteArray(blob, blob ? sqlite3_column_bytes(st.raw(), 1) : 0);
    return v;
}

bool setValue(RegRoot root, const QString &keyPath, const QString &name, const RegValue &value)
{
    std::lock_guard lock(db().mutex);
    sqlite3 *h = db().get();
    const QString path = normalizeKeyPath(keyPath);
    WriteTx tx(h);
    if (!tx.ok())
        return false;
    bool ok = insertKeyLevels(h, root, path);
    if (ok) {
        // REPLACE drops the old row and inserts a new one, so a rewritten value takes the new
        // spelling of its name and moves to the end of valueNames().
        Stmt st(h, "INSERT OR REPLACE INTO regvalue(root, kfold, nfold, name, type, data) VALUES(?,?,?,?,?,?)");
        ok = st.ok();
        if (ok) {
            st.bind(1, int(root));
            st.bind(2, fold(path));
            st.bind(3, fold(name));
            st.bind(4, name);
            st.bind(5, value.type);
            st.bindBlob(6, value.data);
            ok = st.step() == SQLITE_DONE;
        }
    }
    return ok ? tx.commit() : tx.rollback();
}

bool deleteValue(RegRoot root, const QString &keyPath, const QString &name)
{
    std::lock_guard lock(db().mutex);
    sqlite3 *h = db().get();
    WriteTx tx(h);
    Stmt st(h, "DELETE FROM regvalue WHERE root=? AND kfold=? AND nfold=?");
    if (!tx.ok() || !st.ok())
        return tx.rollback();
    st.bind(1, int(root));
    st.bind(2, fold(normalizeKeyPath(keyPath)));
    st.bind(3, fold(name));
    // Deleting a missing value succeeds in SQL with no rows changed; the count turns that into
    // false.
    const bool deleted = st.step() == SQLITE_DONE && sqlite3_changes(h) > 0;
    return tx.commit() && deleted;
}

bool deleteKey(RegRoot root, const QString &keyPath)
{
    std::lock_guard lock(db().mutex);
    const QString path = normalizeKeyPath(keyPath);
    // The root cannot be deleted, and the checks run under the same hold of the mutex as the
    // deletes.
    if (path.isEmpty() || !keyExists(root, path) || !subkeyNames(root, path).isEmpty())
        return false;
    sqlite3 *h = db().get();
    WriteTx tx(h);
    bool ok = tx.ok();
    for (const char *sql : {"DELETE FROM regvalue WHERE root=? AND kfold=?", "DELETE FROM regkey WHERE root=? AND kfold=?"}) {
        Stmt st(h, sql);
        // Once one step fails the rest is skipped and both tables are rolled back. A key without
        // values passes the first delete, since SQLITE_DONE does not require a row.
        ok = ok && st.ok();
        if (ok) {
            st.bind(1, int(root));
            st.bind(2, fold(path));
            ok = st.step() == SQLITE_DONE;
        }
    }
    return ok ? tx.commit() : tx.rollback();
}

QStringList valueNames(RegRoot root, const QString &keyPath)
{
    std::lock_guard lock(db().mutex);
    QStringList names;
    Stmt st(db().get(), "SELECT name FROM regvalue WHERE root=? AND kfold=? ORDER BY rowid");
    if (!st.ok())
        return names;
    st.bind(1, int(root));
    st.bind(2, fold(normalizeKeyPath(keyPath)));
    while (st.step() == SQLITE_ROW)
        names << columnText(st.raw(), 0);
    return names;
}

QStringList subkeyNames(RegRoot root, const QString &keyPath)
{
    std::lock_guard lock(db().mutex);
    QStringList names;
    const QString path = normalizeKeyPath(keyPath);
    // The trailing backslash keeps Software from matching SoftwareX; for the root the empty prefix
    // matches every key.
    const QString prefix = path.isEmpty() ? QString() : fold(path) + QLatin1Char('\\');
    Stmt st(db().get(), "SELECT kfold, path FROM regkey WHERE root=? ORDER BY rowid");
    if (!st.ok())
        return names;
    st.bind(1, int(root));
    while (st.step() == SQLITE_ROW) {
        const QString kf = columnText(st.raw(), 0);
        // Only direct children pass: under Software, software\vlr is kept and software\vlr\main is
        // dropped for its further backslash.
        if (kf.startsWith(prefix) && !kf.mid(prefix.size()).contains(QLatin1Char('\\')) && kf.size() > prefix.size())
            names << columnText(st.raw(), 1).mid(prefix.size());
    }
    return names;
}

Batch::Batch()
{
    // The mutex guards only the counter here and is free between writes, so writes from other
    // threads join the open batch as well.
    std::lock_guard lock(db().mutex);
    ++db().batchDepth;
}

Batch::~Batch() { end(); }

bool Batch::end()
{
    if (!m_open)
        return true;
    m_open = false;
    std::lock_guard lock(db().mutex);
    // An inner scope reports true without committing; its writes stay pending until the outermost
    // scope ends.
    if (--db().batchDepth > 0)
        return true;
    // Taken and reset together so a loss does not carry over into the next batch.
    const bool lost = std::exchange(db().batchLost, false);
    sqlite3 *h = db().get();
    if (!h || sqlite3_get_autocommit(h))
        return !lost; // nothing (more) to commit
    if (exec(h, "COMMIT"))
        return true;
    // Puts the connection back in autocommit mode, so later writes do not land in the failed
    // transaction.
    exec(h, "ROLLBACK");
    return false;
}

} // namespace RegistryStore
