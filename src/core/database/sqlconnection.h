#pragma once

#include "base/errors.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

namespace jex {

enum class Dialect { SQLite, PostgreSQL };

// Where the database is: "sqlite:PATH" or
// "postgresql://user[:password]@host[:port]/name".
struct DatabaseUrl
{
    Dialect dialect = Dialect::SQLite;
    QString path; // SQLite file
    QString user, password, host, name;
    int port = 5432;

    // Throws EQxError with an Italian message naming the URL when malformed.
    static DatabaseUrl parse(const QString &url);
    QString display() const; // without the password
};

// A piece of the database schema, applied once in order and recorded.
struct SchemaPart
{
    QString name;      // unique, e.g. "core", "f24"
    int order = 100;   // applied by ascending order, then name
    QStringList sqlite;
    QStringList postgresql;
    // Runs after the DDL, inside the same transaction (seed data).
    std::function<void(class TQxSQLConnection &)> seed;
};

class SchemaRegistry
{
public:
    static SchemaRegistry &instance();
    void add(const SchemaPart &part);
    QList<SchemaPart> parts() const; // sorted
private:
    QList<SchemaPart> m_parts;
};

// The connection of the framework layer: one Qt SQL connection, the dialect,
// nested transactions counted so that the service can tell whether a caller
// already holds one, and helpers that run a statement with named parameters.
class TQxSQLConnection
{
public:
    explicit TQxSQLConnection(const QString &connectionName = QStringLiteral("jex_main"));
    ~TQxSQLConnection();
    TQxSQLConnection(const TQxSQLConnection &) = delete;
    TQxSQLConnection &operator=(const TQxSQLConnection &) = delete;

    QString CodAppl = QStringLiteral("ZPT");
    QString DBVersion = QStringLiteral("6.97.26");
    // How long a writer waits for another writer's lock before it gives up
    // with a message (taken when the database is opened).
    int lockWaitSeconds = 30;
    // Runs before connecting; may throw to refuse the connection.
    std::function<void()> beforeConnect;

    // Opens the database; creates the schema on an empty database, upgrades
    // an older one and refuses a newer one. Throws EQxError on failure.
    void open(const DatabaseUrl &url);
    void close();
    bool isConnected() const;
    QSqlDatabase &db() { return m_db; }
    Dialect dialect() const { return m_url.dialect; }
    const DatabaseUrl &url() const { return m_url; }
    QString databaseName() const; // the "Database" connection parameter

    // Transactions: start returns false (and does nothing) when one is open.
    // Every transaction of the program writes, so on SQLite it takes the
    // write lock at once (BEGIN IMMEDIATE): a second writer waits for the
    // first at the start instead of failing when it first writes.
    bool inTransaction() const { return m_inTransaction; }
    // Tells transactions apart: a new number for each one started.
    quint64 transactionSerial() const { return m_transactionSerial; }
    bool startTransaction();
    void commit();
    void rollback();

    // Prepares and runs a statement with ":NAME" parameters; throws EQxError
    // with the failure told in Italian (see failure()).
    QSqlQuery exec(const QString &sql, const QVariantMap &params = {});
    // The error of a failed statement as the user reads it: what happened,
    // naming the database; the driver's own text only for the faults that
    // have no message of their own, with the statement cut short.
    EQxError failure(const QSqlError &error, const QString &sql = {}) const;
    // First column of the first row, or an invalid variant.
    QVariant scalar(const QString &sql, const QVariantMap &params = {});

    // The statements a long operation runs again and again, with positional
    // "?" parameters: prepared once and kept while the connection is open
    // (on a server each prepare and each release is a round trip). The query
    // returned stays the connection's: read it before the same text runs
    // again, and finish() it once read.
    QSqlQuery &execPrepared(const QString &sql, const QVariantList &params = {});
    // First column of the first row of a kept statement (then finished).
    QVariant scalarPrepared(const QString &sql, const QVariantList &params = {});
    // Executes a script of statements separated by ";" at line ends.
    void execScript(const QStringList &statements);

    // Key generator (GenerateID): a sequence on PostgreSQL, a row of
    // tqx_generator on SQLite; either way two writers never get one key.
    qint64 generateId(const QString &generator);
    // Period row of the value store (pqmr_getcrofiscale).
    qint64 getCroFiscale(const QString &programma, int anno, int mese);

    // Writes saves left waiting on the connection (see SaveWrites in
    // valuerows.h): every statement sends them first, a commit takes them
    // along, a rollback drops them.
    bool writesWaiting() const { return m_writesWaiting; }
    void setWritesWaiting(bool waiting) { m_writesWaiting = waiting; }
    // While above zero, statements leave the value rows waiting on SQLite
    // where they are (see ValueRowsMayWait in valuerows.h).
    int valueRowsMayWait() const { return m_valueRowsMayWait; }
    void setValueRowsMayWait(int depth) { m_valueRowsMayWait = depth; }
    // What the saves of the open transaction know of a structure's row (its
    // record counter, and on a server the row is locked), by structure id:
    // nothing else changes the row until the transaction ends, as long as no
    // statement runs but a save's own. Forgotten by any other statement and
    // when the transaction ends.
    struct KeptHead
    {
        qint64 rigo = 0;
        bool anagrafica = false;
        bool fmapReadOnly = false;
        QString fieldMapText;
        qint64 crfId = 0; // a period row known to be there, 0 when not checked
    };
    KeptHead *keptHead(qint64 structureId);
    void keepHead(qint64 structureId, const KeptHead &head);
    void forgetHeads() { m_keptHeads.clear(); }
    // Before every statement: what waits goes first, and outside a save's own
    // statements the kept heads are forgotten.
    void beforeStatement();

    // A write of the open transaction failed after its statement had begun
    // (on SQLite what it wrote stays until the rollback): the commit then
    // refuses, rolls back and tells why.
    void markWriteFailed(const QString &why);

    // Schema version stored in the database ("" when none).
    QString storedVersion();
    bool tableExists(const QString &table);

private:
    void ensureSchema();
    EQxError failed(QSqlQuery &query, const QString &sql);
    QString m_connectionName;
    QSqlDatabase m_db;
    DatabaseUrl m_url;
    bool m_inTransaction = false;
    bool m_writesWaiting = false;
    int m_valueRowsMayWait = 0;
    QString m_failedWrite; // see markWriteFailed()
    QHash<qint64, KeptHead> m_keptHeads;
    quint64 m_transactionSerial = 0;
    QSet<QString> m_sequences; // PostgreSQL sequences known to exist
    QHash<QString, std::shared_ptr<QSqlQuery>> m_prepared; // by text, see execPrepared()
    std::vector<QSqlQuery> m_failedQueries; // freed when the transaction ends
};

// The application's global connection (qqoQxGlobConn); nullptr until assigned.
TQxSQLConnection *globalConnection();
void setGlobalConnection(TQxSQLConnection *connection);

// Compares dotted versions "a.b.c" numerically; false when a part is
// missing or not a number. True when own >= required.
bool versionAtLeast(const QString &own, const QString &required);

// Transaction of the framework layer: starts one only when none is open.
class TQxTransaction
{
public:
    explicit TQxTransaction(TQxSQLConnection &connection) : m_conn(connection) {}
    ~TQxTransaction();
    bool StartTransaction();
    void Commit();
    void Rollback();

private:
    TQxSQLConnection &m_conn;
    bool m_started = false;
};

} // namespace jex
