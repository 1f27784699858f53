#include "database/sqlconnection.h"

#include "base/errors.h"
#include "base/strutil.h"
#include "database/valuerows.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <algorithm>

namespace jex {

// ---------------------------------------------------------------- URL

DatabaseUrl DatabaseUrl::parse(const QString &text)
{
    DatabaseUrl u;
    const QString t = text.trimmed();
    if (t.startsWith(u"sqlite:", Qt::CaseInsensitive)) {
        u.dialect = Dialect::SQLite;
        u.path = t.mid(7);
        if (u.path.startsWith(u"//"))
            u.path = u.path.mid(2);
        if (u.path.isEmpty())
            throw EQxError(QStringLiteral("Indirizzo del database non valido: \"%1\" (manca il percorso del file)").arg(text));
        return u;
    }
    if (t.startsWith(u"postgresql://", Qt::CaseInsensitive) || t.startsWith(u"postgres://", Qt::CaseInsensitive)) {
        const QUrl url(t);
        if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2)
            throw EQxError(QStringLiteral("Indirizzo del database non valido: \"%1\" (atteso postgresql://utente[:password]@host[:porta]/nome)").arg(text));
        u.dialect = Dialect::PostgreSQL;
        u.user = url.userName();
        u.password = url.password();
        u.host = url.host();
        u.port = url.port(5432);
        u.name = url.path().mid(1);
        return u;
    }
    throw EQxError(QStringLiteral("Indirizzo del database non valido: \"%1\" (usare sqlite:PERCORSO oppure postgresql://utente@host/nome)").arg(text));
}

QString DatabaseUrl::display() const
{
    if (dialect == Dialect::SQLite)
        return QStringLiteral("sqlite:") + path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(name);
}

// ---------------------------------------------------------------- schema registry

SchemaRegistry &SchemaRegistry::instance()
{
    static SchemaRegistry registry;
    return registry;
}

void SchemaRegistry::add(const SchemaPart &part)
{
    for (auto &p : m_parts)
        if (p.name == part.name) {
            p = part;
            return;
        }
    m_parts.append(part);
}

QList<SchemaPart> SchemaRegistry::parts() const
{
    QList<SchemaPart> sorted = m_parts;
    std::sort(sorted.begin(), sorted.end(), [](const SchemaPart &a, const SchemaPart &b) {
        return a.order != b.order ? a.order < b.order : a.name < b.name;
    });
    return sorted;
}

// ---------------------------------------------------------------- connection

namespace {

enum class Fault { Busy, Conflict, NotADatabase, ReadOnly, DiskFull, CannotOpen, ConnectionLost, Other };

Fault faultOf(Dialect dialect, const QSqlError &e)
{
    const QString text = e.databaseText().toLower() + u' ' + e.driverText().toLower();
    if (dialect == Dialect::SQLite) {
        bool numeric = false;
        const int code = e.nativeErrorCode().toInt(&numeric) & 0xff; // primary result code
        if (numeric) {
            switch (code) {
            case 5: case 6: return Fault::Busy;       // SQLITE_BUSY, SQLITE_LOCKED
            case 8: return Fault::ReadOnly;            // SQLITE_READONLY
            case 11: case 26: return Fault::NotADatabase; // SQLITE_CORRUPT, SQLITE_NOTADB
            case 13: return Fault::DiskFull;           // SQLITE_FULL
            case 14: return Fault::CannotOpen;         // SQLITE_CANTOPEN
            default: break;
            }
        }
        if (text.contains(u"database is locked") || text.contains(u"database table is locked"))
            return Fault::Busy;
        if (text.contains(u"file is not a database") || text.contains(u"malformed"))
            return Fault::NotADatabase;
        return Fault::Other;
    }
    const QString state = e.nativeErrorCode();
    if (state == u"55P03" || state == u"57014")
        return Fault::Busy; // lock_timeout, statement cancelled
    if (state == u"40P01" || state == u"40001")
        return Fault::Conflict; // deadlock, serialization failure
    if (state == u"53100")
        return Fault::DiskFull;
    if (state == u"25006")
        return Fault::ReadOnly;
    if (state.startsWith(u"08") || state == u"57P01" || state == u"57P02" || state == u"57P03"
        || e.type() == QSqlError::ConnectionError)
        return Fault::ConnectionLost;
    return Fault::Other;
}

} // namespace

EQxError TQxSQLConnection::failure(const QSqlError &e, const QString &sql) const
{
    const QString db = m_url.display();
    switch (faultOf(m_url.dialect, e)) {
    case Fault::Busy:
        return EQxError(QStringLiteral("Il database %1 è occupato da un altro salvataggio (di un'altra postazione o di un altro "
                                       "comando) che non è terminato in tempo: nulla è stato salvato, riprovare più tardi.")
                            .arg(db));
    case Fault::Conflict:
        return EQxError(QStringLiteral("Il salvataggio nel database %1 si è incrociato con un altro salvataggio contemporaneo ed "
                                       "è stato annullato: nulla è stato salvato, riprovare.").arg(db));
    case Fault::NotADatabase:
        return EQxError(QStringLiteral("Il file %1 non è un database del programma oppure è danneggiato.").arg(databaseName()));
    case Fault::ReadOnly:
        return EQxError(QStringLiteral("Il database %1 è in sola lettura: nulla è stato salvato.").arg(db));
    case Fault::DiskFull:
        return EQxError(QStringLiteral("Spazio esaurito per il database %1: nulla è stato salvato.").arg(db));
    case Fault::CannotOpen:
        return EQxError(QStringLiteral("Impossibile aprire il file del database %1 (permessi della cartella o del file?).")
                            .arg(databaseName()));
    case Fault::ConnectionLost:
        return EQxError(QStringLiteral("La connessione al database %1 si è interrotta: %2").arg(db, Shortened(e.text().trimmed(), 200)));
    case Fault::Other:
        break;
    }
    QString text = QStringLiteral("Errore del database %1: %2").arg(db, Shortened(e.text().trimmed(), 300));
    if (!sql.isEmpty())
        text += QStringLiteral("\nIstruzione: ") + Shortened(sql.simplified(), 200);
    return EQxError(text);
}

static TQxSQLConnection *g_global = nullptr;
TQxSQLConnection *globalConnection() { return g_global; }
void setGlobalConnection(TQxSQLConnection *connection) { g_global = connection; }

TQxSQLConnection::TQxSQLConnection(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

TQxSQLConnection::~TQxSQLConnection()
{
    close();
    if (g_global == this)
        g_global = nullptr;
}

bool TQxSQLConnection::isConnected() const { return m_db.isValid() && m_db.isOpen(); }

QString TQxSQLConnection::databaseName() const
{
    return m_url.dialect == Dialect::SQLite ? m_url.path : m_url.name;
}

void TQxSQLConnection::open(const DatabaseUrl &url)
{
    if (beforeConnect)
        beforeConnect();
    close();
    m_url = url;
    if (url.dialect == Dialect::SQLite) {
        const QFileInfo fi(url.path);
        if (!QDir().mkpath(fi.absolutePath()))
            throw EQxError(QStringLiteral("Impossibile creare la cartella del database %1").arg(fi.absolutePath()));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(fi.absoluteFilePath());
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockWaitSeconds * 1000));
    } else {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            throw EQxError(QStringLiteral("Il driver PostgreSQL di Qt non è installato (pacchetto libqt6sql6-psql)."));
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        m_db.setHostName(url.host);
        m_db.setPort(url.port);
        m_db.setDatabaseName(url.name);
        m_db.setUserName(url.user);
        m_db.setPassword(url.password);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    }
    if (!m_db.open()) {
        const QSqlError why = m_db.lastError();
        const Fault fault = faultOf(url.dialect, why);
        const EQxError told = fault == Fault::Other || fault == Fault::ConnectionLost
            ? EQxError(QStringLiteral("Impossibile connettersi al database %1: %2").arg(url.display(), why.text().trimmed()))
            : failure(why);
        close();
        throw told;
    }
    try {
        if (url.dialect == Dialect::SQLite) {
            exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            // A new database takes pages of 16 KiB: a return is written and
            // read in long runs of value rows, which then cross fewer pages.
            // An existing database keeps the size it was made with.
            exec(QStringLiteral("PRAGMA page_size = 16384"));
            exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        } else {
            exec(QStringLiteral("SET client_min_messages TO WARNING"));
            // A writer waits for another one's lock as long as on SQLite,
            // then gives up with a message instead of hanging.
            exec(QStringLiteral("SET lock_timeout = '%1s'").arg(lockWaitSeconds));
        }
        ensureSchema();
    } catch (...) {
        close();
        throw;
    }
}

void TQxSQLConnection::close()
{
    if (m_db.isValid()) {
        m_prepared.clear();
        // The driver's own statements go before the database closes: SQLite
        // keeps a file open while one of its statements is alive.
        releaseDriverState(*this);
        if (m_db.isOpen())
            m_db.close();
        m_failedQueries.clear();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_inTransaction = false;
    m_keptHeads.clear();
}

bool TQxSQLConnection::startTransaction()
{
    if (m_inTransaction)
        return false;
    if (!isConnected())
        throw EQxError(QStringLiteral("Database non connesso"));
    if (dialect() == Dialect::SQLite) {
        // The driver's transaction() is a deferred BEGIN: a writer that has
        // read first could not take the lock once another writer committed.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw failure(q.lastError());
    } else if (!m_db.transaction()) {
        throw failure(m_db.lastError());
    }
    m_inTransaction = true;
    m_failedWrite.clear();
    m_keptHeads.clear();
    ++m_transactionSerial;
    return true;
}

TQxSQLConnection::KeptHead *TQxSQLConnection::keptHead(qint64 structureId)
{
    if (!m_inTransaction)
        return nullptr;
    auto it = m_keptHeads.find(structureId);
    return it == m_keptHeads.end() ? nullptr : &it.value();
}

void TQxSQLConnection::keepHead(qint64 structureId, const KeptHead &head)
{
    if (m_inTransaction)
        m_keptHeads.insert(structureId, head);
}

void TQxSQLConnection::beforeStatement()
{
    if (m_valueRowsMayWait == 0 && !m_keptHeads.isEmpty())
        m_keptHeads.clear();
    sendWaitingWrites(*this);
}

void TQxSQLConnection::markWriteFailed(const QString &why)
{
    if (m_inTransaction && m_failedWrite.isEmpty())
        m_failedWrite = why;
}

void TQxSQLConnection::commit()
{
    if (!m_inTransaction)
        return;
    if (!m_failedWrite.isEmpty()) {
        const QString why = m_failedWrite;
        rollback();
        throw EQxError(QStringLiteral("Nessuna modifica è stata salvata: una scrittura non è riuscita (%1).").arg(why));
    }
    if (m_writesWaiting && dialect() == Dialect::SQLite) {
        // The value rows that wait go in before the commit.
        try {
            sendWaitingValueRows(*this);
        } catch (...) {
            rollback();
            throw;
        }
    }
    m_inTransaction = false;
    m_keptHeads.clear();
    if (m_writesWaiting) {
        try {
            commitWithWaitingWrites(*this);
        } catch (...) {
            m_sequences.clear();
            m_db.rollback();
            m_failedQueries.clear();
            throw;
        }
        m_failedQueries.clear();
        return;
    }
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        m_sequences.clear();
        m_db.rollback();
        m_failedQueries.clear();
        throw failure(e);
    }
    m_failedQueries.clear();
}

void TQxSQLConnection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_failedWrite.clear();
    m_keptHeads.clear();
    // A sequence created inside the transaction is gone with it.
    m_sequences.clear();
    dropWaitingWrites(*this);
    m_db.rollback();
    m_failedQueries.clear();
}

static QVariant bindable(const QVariant &v)
{
    // Qt binds qint64 and QDate fine on both drivers; a null of unknown type
    // goes as a null text.
    if (!v.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return v;
}

EQxError TQxSQLConnection::failed(QSqlQuery &q, const QString &sql)
{
    const EQxError e = failure(q.lastError(), sql);
    // PostgreSQL refuses to free a statement inside an aborted transaction:
    // it is freed after the rollback.
    if (m_inTransaction && dialect() == Dialect::PostgreSQL)
        m_failedQueries.push_back(std::move(q));
    return e;
}

QSqlQuery TQxSQLConnection::exec(const QString &sql, const QVariantMap &params)
{
    if (!isConnected())
        throw EQxError(QStringLiteral("Database non connesso"));
    beforeStatement();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            throw failed(q, sql);
        return q;
    }
    if (!q.prepare(sql))
        throw failed(q, sql);
    static const QRegularExpression rx(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QSet<QString> seen;
    auto it = rx.globalMatch(sql);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        const QString key = name.toUpper();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        QVariant value;
        bool found = false;
        for (auto p = params.cbegin(); p != params.cend(); ++p)
            if (p.key().compare(name, Qt::CaseInsensitive) == 0) {
                value = p.value();
                found = true;
                break;
            }
        if (!found)
            throw EQxError(QStringLiteral("Parametro :%1 non assegnato\n%2").arg(name, sql));
        q.bindValue(u':' + name, bindable(value));
    }
    if (!q.exec())
        throw failed(q, sql);
    return q;
}

QVariant TQxSQLConnection::scalar(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = exec(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

QSqlQuery &TQxSQLConnection::execPrepared(const QString &sql, const QVariantList &params)
{
    if (!isConnected())
        throw EQxError(QStringLiteral("Database non connesso"));
    beforeStatement();
    std::shared_ptr<QSqlQuery> &q = m_prepared[sql];
    if (!q) {
        auto fresh = std::make_shared<QSqlQuery>(m_db);
        fresh->setForwardOnly(true);
        if (!fresh->prepare(sql)) {
            const EQxError e = failure(fresh->lastError(), sql);
            m_prepared.remove(sql);
            // Released with the transaction, as every failed statement.
            if (m_inTransaction)
                m_failedQueries.push_back(*fresh);
            throw e;
        }
        q = std::move(fresh);
    }
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, bindable(params.at(i)));
    if (!q->exec()) {
        const EQxError e = failure(q->lastError(), sql);
        q->finish();
        throw e;
    }
    return *q;
}

QVariant TQxSQLConnection::scalarPrepared(const QString &sql, const QVariantList &params)
{
    QSqlQuery &q = execPrepared(sql, params);
    QVariant v;
    if (q.next())
        v = q.value(0);
    q.finish();
    return v;
}

void TQxSQLConnection::execScript(const QStringList &statements)
{
    for (const QString &s : statements)
        if (!s.trimmed().isEmpty())
            exec(s);
}

bool TQxSQLConnection::tableExists(const QString &table)
{
    beforeStatement();
    const QStringList tables = m_db.tables();
    for (const QString &t : tables)
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qint64 TQxSQLConnection::generateId(const QString &generator)
{
    const QString name = generator.toLower();
    if (dialect() == Dialect::PostgreSQL) {
        const QString seq = QStringLiteral("gen_") + name;
        if (!m_sequences.contains(seq)) {
            // Two writers creating the same sequence at once would collide
            // in the catalogue: the second waits for the first.
            const bool own = startTransaction();
            try {
                exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:S))"), {{QStringLiteral("S"), seq}});
                exec(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1").arg(seq));
                if (own)
                    commit();
            } catch (...) {
                if (own)
                    rollback();
                throw;
            }
            m_sequences.insert(seq);
        }
        // With the writes that wait, in one exchange.
        const std::optional<QVariantList> row = selectRow(*this, QStringLiteral("SELECT nextval('%1')").arg(seq), {});
        return row ? row->value(0).toLongLong() : 0;
    }
    // SQLite: one row per generator; the write lock of the update serialises
    // workstations that share the file.
    const bool own = startTransaction();
    try {
        runWrite(*this, QStringLiteral("INSERT OR IGNORE INTO tqx_generator (sname, ivalue) VALUES (?, 0)"), {name});
        runWrite(*this, QStringLiteral("UPDATE tqx_generator SET ivalue = ivalue + 1 WHERE sname = ?"), {name});
        const qint64 id = scalarPrepared(QStringLiteral("SELECT ivalue FROM tqx_generator WHERE sname = ?"), {name}).toLongLong();
        if (own)
            commit();
        return id;
    } catch (...) {
        if (own)
            rollback();
        throw;
    }
}

qint64 TQxSQLConnection::getCroFiscale(const QString &programma, int anno, int mese)
{
    const QVariant a = anno > 0 ? QVariant(anno) : QVariant();
    const QVariant m = mese > 0 ? QVariant(mese) : QVariant();
    const QVariantList p{programma.toLower(), anno > 0 ? anno : 0, mese > 0 ? mese : 0};
    const QString find = QStringLiteral(
        "SELECT icrfid FROM tcrf_crofiscale WHERE Lower(scrfprogramma) = ? "
        "AND COALESCE(icrfanno, 0) = ? AND COALESCE(icrfmese, 0) = ? ORDER BY icrfid");
    QVariant id = scalarPrepared(find, p);
    if (id.isValid())
        return id.toLongLong();
    if (dialect() == Dialect::PostgreSQL) {
        // The first save of a period creates its row: two writers doing so at
        // once would make two. The second waits here and then finds the row.
        const bool own = startTransaction();
        try {
            exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tcrf_crofiscale'))"));
            const qint64 found = scalar(QStringLiteral("SELECT icrfid FROM pqmr_getcrofiscale(CAST(:SPROGRAMMA AS VARCHAR), "
                                                       "CAST(:IANNO AS INTEGER), CAST(:IMESE AS INTEGER))"),
                                        {{QStringLiteral("SPROGRAMMA"), programma}, {QStringLiteral("IANNO"), a},
                                         {QStringLiteral("IMESE"), m}}).toLongLong();
            if (own)
                commit();
            return found;
        } catch (...) {
            if (own)
                rollback();
            throw;
        }
    }
    // SQLite has no procedures: the same steps, here; the transaction's
    // write lock keeps a second writer out until this one commits.
    const qint64 newId = generateId(QStringLiteral("TCRF_CROFISCALE"));
    exec(QStringLiteral("INSERT INTO tcrf_crofiscale (icrfid, scrfprogramma, icrfanno, icrfmese) VALUES (:I, :P, :A, :M)"),
         {{QStringLiteral("I"), newId}, {QStringLiteral("P"), programma.toLower()}, {QStringLiteral("A"), a},
          {QStringLiteral("M"), m}});
    return newId;
}

QString TQxSQLConnection::storedVersion()
{
    if (!tableExists(QStringLiteral("tqx_dbversion")))
        return {};
    return scalar(QStringLiteral("SELECT sversion FROM tqx_dbversion")).toString();
}

bool versionAtLeast(const QString &own, const QString &required)
{
    if (own == required)
        return true;
    const QStringList a = own.split(u'.');
    const QStringList b = required.split(u'.');
    for (int i = 0; i < 3; ++i) {
        bool okA = false, okB = false;
        const int x = a.value(i).toInt(&okA);
        const int y = b.value(i).toInt(&okB);
        if (!okA || !okB)
            return false;
        if (x != y)
            return x > y;
    }
    return true;
}

void TQxSQLConnection::ensureSchema()
{
    const QString stored = storedVersion();
    if (!stored.isEmpty() && stored != DBVersion && versionAtLeast(stored, DBVersion))
        throw EQxError(QStringLiteral("Il database %1 è della versione %2, più recente di questo programma (%3): aggiornare il programma.")
                           .arg(m_url.display(), stored, DBVersion));
    auto appliedParts = [this] {
        QSet<QString> applied;
        QSqlQuery q = exec(QStringLiteral("SELECT spart FROM tqx_schema"));
        while (q.next())
            applied.insert(q.value(0).toString());
        return applied;
    };
    // A database that is up to date is only read: opening it must not wait
    // for another program's write lock.
    if (stored == DBVersion && tableExists(QStringLiteral("tqx_schema"))) {
        const QSet<QString> applied = appliedParts();
        bool complete = true;
        for (const SchemaPart &part : SchemaRegistry::instance().parts())
            complete = complete && applied.contains(part.name);
        if (complete)
            return;
    }
    const bool own = startTransaction();
    try {
        // Two programs preparing a new database at once: the second waits
        // for the first and then finds the parts applied (on SQLite the
        // transaction's write lock does the same).
        if (dialect() == Dialect::PostgreSQL)
            exec(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tqx_schema'))"));
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tqx_schema (spart VARCHAR(60) PRIMARY KEY, dapplied TIMESTAMP)"));
        const QSet<QString> applied = appliedParts();
        for (const SchemaPart &part : SchemaRegistry::instance().parts()) {
            if (applied.contains(part.name))
                continue;
            execScript(dialect() == Dialect::SQLite ? part.sqlite : part.postgresql);
            if (part.seed)
                part.seed(*this);
            exec(QStringLiteral("INSERT INTO tqx_schema (spart, dapplied) VALUES (:P, CURRENT_TIMESTAMP)"),
                 {{QStringLiteral("P"), part.name}});
        }
        if (stored != DBVersion) {
            exec(QStringLiteral("DELETE FROM tqx_dbversion"));
            exec(QStringLiteral("INSERT INTO tqx_dbversion (sversion) VALUES (:V)"), {{QStringLiteral("V"), DBVersion}});
        }
        if (own)
            commit();
    } catch (const EQxError &e) {
        if (own)
            rollback();
        throw EQxError(QStringLiteral("Impossibile preparare il database %1: %2").arg(m_url.display(), e.message()));
    }
}

// ---------------------------------------------------------------- transaction

TQxTransaction::~TQxTransaction()
{
    if (m_started)
        m_conn.rollback();
}

bool TQxTransaction::StartTransaction()
{
    m_started = m_conn.startTransaction();
    return m_started;
}

void TQxTransaction::Commit()
{
    if (m_started) {
        m_started = false;
        m_conn.commit();
    }
}

void TQxTransaction::Rollback()
{
    if (m_started) {
        m_started = false;
        m_conn.rollback();
    }
}

} // namespace jex
