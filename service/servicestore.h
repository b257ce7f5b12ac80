#pragma once

#include "changelog.h"
#include "directstatement.h"
#include "hourlylimit.h"
#include "postgresqlstatement.h"
#include "postgresqlwait.h"
#include "recordbatch.h"
#include "storeaddress.h"
#include "storestatement.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ValuesPicker;

// One account: its sign-in name, the user id every device of it binds to, and its derived password.
struct StoredAccount
{
    QString name;
    QString userId;
    QByteArray salt;
    int iterations = 0;
    QByteArray hash;
};

// A feedback message and the client address it came from.
struct FeedbackMessage
{
    QString address;
    QString email;
    QString subject;
    QString content;

    // What the message takes to keep, in bytes of UTF-8.
    qint64 size() const { return email.toUtf8().size() + subject.toUtf8().size() + content.toUtf8().size(); }
};

// Everything the service keeps, behind the only SQL in it, with the parts it runs: its tables (StoreSchema), the rows
// held to hourly limits (HourlyLimit) and its address (StoreAddress). The statements are written so that SQLite and
// PostgreSQL both run them: no driver-specific types, functions or pragmas but the SQLite store's write-ahead log, the
// bound on a sync's wait for its account (PostgreSQL's lock_timeout, SQLite's wait for its write lock, which
// WriteLockWait keeps), the triggers that keep the records' sizes right (WireSizeSql) and what the look at the
// tables holds (StoreSchema). Every statement but those of the look at its tables at the start runs through the
// database's own library, the same statement on either (StoreStatement): DirectStatement on SQLite,
// PostgresqlStatement on PostgreSQL, whose every wait for the server is bounded (PostgresqlWait).
// Nothing is cached between calls but the statements prepared on the connection, so several service processes, and
// several connections of one, may share one store, on PostgreSQL through a pooler in session mode or, where the
// address says so, in transaction mode (PoolerProbe). The service sets nothing in a server session that outlasts a
// transaction: Qt's driver sets the client's encoding and date style as it connects, which a pooler keeps for each
// connection, and bytea_output, which no statement here reads. One store object is one connection, used by one
// thread. A row's values are kept as a JSON object with every control character escaped as \u00XX (ServiceJson): plain
// UTF-8 text, which a PostgreSQL text column takes without loss, zero characters included.
//
// Every sync that changes an account is logged with its change number, one higher than the account's last, and
// every record it writes carries that number: what a device has not seen yet is then found through an index, by
// number, without reading the rest of the account. Records from before the log have number 0.
class ServiceStore : public ChangeLog
{
public:
    // A statement on PostgreSQL waits for the server's next bytes no longer than `serverWait`, past which its
    // connection is given up, and the connection is made within that time too (StoreAddress).
    explicit ServiceStore(std::chrono::milliseconds serverWait = StoreAddress::serverWait);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // Opens the store the address names, creating its tables when missing and bringing those of an earlier version
    // to the present shape unless told not to: a process does so once at its start, having looked whether its
    // connections can be served as the address says a pooler hands them out, and its workers' connections find them
    // made. "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE" (parts left out come from
    // libpq's PG* variables). An SQLite file, its journal and the folders made for it are its owner's alone.
    bool open(const QString& url, bool makeTables = true);
    QString lastError() const;
    // Whether the store answers now, opening the connection again when it was lost (a database server restarted,
    // its backend ended) or given up for its silence; false while it cannot be reached. The statements prepared on a
    // connection go with it.
    bool ready();
    // How many times the server was found to have forgotten the statements prepared on the connection (a reset, a
    // pooler's new session): each time they are let go, to be prepared again as they are asked for. A statement run
    // outside a transaction is run again at once; one inside fails, as the server has aborted its transaction.
    qint64 forgottenStatements() const { return m_forgotten; }

    // False when the store cannot be read; otherwise `found` holds the account, or nothing for an unknown name.
    bool account(const QString& name, std::optional<StoredAccount>& found) const;
    bool addAccount(const StoredAccount& account);

    // Looks up the stored rows and deletion stamps of one table among the ids, a page of 500 ids at a time,
    // and hands each page's to `page` with where the page's ids begin and end among `ids`, until it returns false;
    // false when they cannot be read. The values of a record over 2 KB are left unread (StoredRecord::allValues()),
    // for pickValues() to read as far as they are needed. With `bytes`, a page whose records would take more than is
    // left of those bytes once the pages before took theirs (StoredRecord::wireSize()) is not read: its data is never
    // sent, and `whole` is false.
    bool records(const QString& userId, const QString& table, const QList<QByteArrayView>& ids,
                 std::optional<qint64> bytes, bool& whole,
                 const std::function<bool(qsizetype from, qsizetype to, const RecordBatch& found)>& page) const;
    // The stored record's values in the columns `wanted` takes, as a JSON object, read a piece at a time, so that
    // those of the other columns are never held; all of them when they are no object the service writes (ValuesPicker).
    // False when the store cannot be read.
    bool pickValues(const QString& userId, const QString& table, QByteArrayView id,
                    const std::function<bool(QByteArrayView column)>& wanted, QByteArray& values) const;
    // Writes the records as changed by the change numbered `change`; false, with some of them written, when the store
    // fails or when `stopped` says so, as it is asked before every few records.
    bool saveRecords(const QString& userId, const QString& table, const RecordBatch& records, qint64 change,
                     const std::function<bool()>& stopped);
    // What a reading may take at most: records, and the bytes they take in an answer (StoredRecord::wireSize()).
    struct ReadBound
    {
        qint64 records;
        qint64 bytes;
    };
    // Hands each record that a change numbered above `after` and below `before` wrote last to `visit`, with its
    // table, as it is read, until `visit` returns false: the records of a large account are never held together.
    // They are read a page at a time, each page its own statement, so that a large account's reading lets the
    // store's writers in between its pages. With a bound, the reading stops before it would pass the bound, and
    // `whole` is false; it reads no data when the records' sizes, which the store keeps beside them, pass it.
    // SQLite finds that first from the index alone; PostgreSQL, which sends a page whole, reads a bounded reading as
    // one page of the bound's records and one more, and sends their data only when they keep within the bound.
    bool changedRecords(const QString& userId, qint64 after, qint64 before, std::optional<ReadBound> bound, bool& whole,
                        const std::function<bool(const QString& table, const StoredRecord& record)>& visit) const;

    // The log of changes: the account's highest change number (0 before the first), and a new entry for a change
    // applied at `applied` (the service's clock, ms since the epoch) that a device sent at `clientTime` (its clock).
    bool lastChange(const QString& userId, qint64& change) const;
    // Whether the changes numbered above `after` up to `upTo` wrote any record that is still stored as they wrote it,
    // in `written`.
    bool wroteRecords(const QString& userId, qint64 after, qint64 upTo, bool& written) const;
    bool logChange(const QString& userId, qint64 change, qint64 applied, const QString& clientTime);
    bool firstChangeSince(const QString& userId, qint64 applied, std::optional<qint64>& change) const override;
    bool earliestSentBetween(const QString& userId, const QString& from, const QString& to,
                             std::optional<qint64>& applied) const override;
    bool loggedSince(const QString& userId, std::optional<qint64>& applied) const override;

    using Outcome = HourlyLimit::Outcome;
    // Keeps the message unless the last hour holds `perAddress` messages from its address or `perHour` in all, or
    // the feedback kept would grow over `storeLimit` bytes with it.
    Outcome addFeedback(const FeedbackMessage& message, int perAddress, int perHour, qint64 storeLimit);
    // Counts a sign-up from the address unless the last hour holds `perAddress` from it or `perHour` in all.
    Outcome addSignup(const QString& address, int perAddress, int perHour);

    // Whether holding an account for writing holds the whole store's writing, as SQLite's single writer does.
    bool writesOneAtATime() const { return m_db.driverName() == "QSQLITE"; }
    // Begins a transaction, which on PostgreSQL waits for a lock no longer than accountWait.
    bool transaction();
    // The longest a sync waits for its account while another sync holds it.
    static const std::chrono::milliseconds accountWait;
    enum class Hold
    {
        Held,
        // Another transaction held the account for longer than accountWait: on PostgreSQL its row, on SQLite the
        // whole store's writing, which a sync of any account, in this process or another, may hold (where those
        // written one after another before it, each within accountWait, may take up to the connection's own wait).
        Busy,
        Failed
    };
    // As the transaction's first statement: waits until no other transaction, in this process or another, holds the
    // account, and holds it until this one ends. Failed when the account is unknown, the store fails, or, on SQLite,
    // the sync is `abandoned` while it waits (PostgreSQL's wait runs its time).
    Hold lockAccount(const QString& userId, const std::function<bool()>& abandoned);
    bool commit();
    // Rolls back the transaction, if it is still open.
    void rollback();
    // Lets go of what the connection keeps of the records its statements moved since it was last asked, as a sync ends:
    // on PostgreSQL a connection that moved one larger than a write's bound of values is opened anew.
    void letGoOfLargeBuffers();

private:
    bool connect();
    // Lets go of every statement prepared on the connection, before it closes or once the server has forgotten them:
    // none is deallocated through it.
    void forgetStatements() const;
    // Logs the statement's failure; a statement the server forgot has every statement of the connection forgotten.
    // False.
    bool failed(const StoreStatement& statement) const;
    // Counts and lets go of every statement prepared on the connection once the server has forgotten one: a reset
    // forgets them all, and a session that the server still holds keeps what it holds until it ends.
    void statementsForgotten() const;
    // A statement on the connection, of those kept for small values or those kept for the writes of records.
    std::unique_ptr<StoreStatement> statement(DirectStatement::Kept& onSqlite,
                                              PostgresqlStatement::Kept& onPostgresql) const;
    // The statement, prepared once for the connection and kept among those of small values, with the values bound in
    // order: texts (QString or QByteArray, held by the statement) and numbers; nullptr, with its failure logged, when
    // it cannot be prepared.
    std::unique_ptr<StoreStatement> prepared(const QString& sql, const QVariantList& values) const;
    // Runs the statement prepared(): the statement at its first row, to be read and finished, or nullptr, with its
    // failure logged, when it fails.
    std::unique_ptr<StoreStatement> run(const QString& sql, const QVariantList& values) const;
    // Runs a statement that reads nothing: the rows it changed, or nothing when it failed.
    std::optional<qint64> execute(const QString& sql, const QVariantList& values = {});
    // Whether the connection has a transaction open.
    bool transactionOpen() const;
    // The rows held to hourly limits, written through the statements of the connection.
    HourlyLimit hourlyLimit();
    // Counts the record among those the connection moved.
    void moved(const StoredRecord& record) const;
    // Whether the statement finds a row, in `found`; false when the store cannot be read.
    bool any(const QString& sql, const QVariantList& values, bool& found) const;
    // Hands the values of the record with the key (its user id, table and id) to the picker a piece at a time, until it
    // has read them all or takes no more; false when the store cannot be read.
    bool readSqlitePieces(const QVariantList& key, ValuesPicker& picker) const;
    bool readPostgresqlPieces(const QVariantList& key, ValuesPicker& picker) const;
    // Whether the records that changedRecords() would read keep within the bound, found from the index alone.
    bool changedWithin(const QString& userId, qint64 after, qint64 before, const ReadBound& bound, bool& within) const;
    // Runs a statement whose only column is a number or NULL.
    bool number(const QString& sql, const QVariantList& values, std::optional<qint64>& value) const;

    QSqlDatabase m_db;
    // The SQLite connection under the driver's, or null on PostgreSQL.
    sqlite3* m_sqlite = nullptr;
    // The statements prepared on the connection, which are let go of together with it: those of small values, ids and
    // numbers, some 15 of fixed text and a few dozen counts of records looked up at once, a place costing the store's
    // server a few kilobytes; and the writes of records, of each count of records at once.
    mutable DirectStatement::Kept m_sqliteQueries{64};
    mutable PostgresqlStatement::Kept m_postgresqlQueries{64};
    mutable DirectStatement::Kept m_sqliteWrites{16};
    mutable PostgresqlStatement::Kept m_postgresqlWrites{16};
    // The life of the PostgreSQL connection, while it is open and its statements known, how its statements are kept
    // between their runs, as the address says, and the bound on its silence.
    mutable PostgresqlStatement::Session m_session;
    PostgresqlStatement::Preparing m_preparing = PostgresqlStatement::Preparing::Named;
    mutable PostgresqlWait m_wait;
    mutable qint64 m_forgotten = 0;
    // The largest record's data that a statement moved since letGoOfLargeBuffers().
    mutable qint64 m_largestMoved = 0;
    bool m_inTransaction = false;
    QString m_openError;
    // Whether the store could not be reached when last tried, so that the operator hears of it once and of its
    // return.
    bool m_lost = false;
};
