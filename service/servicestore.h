#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantMap>

#include <optional>

// One account: its sign-in name, the user id every device of it binds to, and its derived password.
struct StoredAccount
{
    QString name;
    QString userId;
    QByteArray salt;
    int iterations = 0;
    QByteArray hash;
};

// One synced row of an account: either live (the row's columns as texts) or a deletion stamp.
struct StoredRecord
{
    QString id;
    QString version;
    bool deleted = false;
    QVariantMap values;
};

// A feedback message and the client address it came from.
struct FeedbackMessage
{
    QString address;
    QString email;
    QString subject;
    QString content;
};

// Everything the service keeps, behind the only SQL in it. The statements are written so that SQLite and
// PostgreSQL both run them: no driver-specific types, functions or pragmas. Nothing is cached between calls, so
// several service processes, and several connections of one, may share one store. One store object is one
// connection, used by one thread. A row's values are kept as JSON with every control character escaped as \u00XX
// (ServiceJson): plain UTF-8 text, which a PostgreSQL text column takes without loss, zero characters included.
class ServiceStore
{
public:
    ServiceStore();
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // Opens the store the address names, creating its tables when missing: "sqlite:PATH" or
    // "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE" (parts left out come from libpq's PG* variables). An
    // SQLite file, its journal and the folders made for it are its owner's alone.
    bool open(const QString& url);
    QString lastError() const;
    // Whether the store answers now, opening the connection again when it was lost (a database server restarted,
    // its backend ended); false while it cannot be reached.
    bool ready();

    // False when the store cannot be read; otherwise `found` holds the account, or nothing for an unknown name.
    bool account(const QString& name, std::optional<StoredAccount>& found) const;
    bool addAccount(const StoredAccount& account);

    // The account's rows and deletion stamps of one table, by id; false when they cannot be read.
    bool records(const QString& userId, const QString& table, QMap<QString, StoredRecord>& out) const;
    bool saveRecords(const QString& userId, const QString& table, const QList<StoredRecord>& records);

    enum class FeedbackOutcome
    {
        Stored,
        OverLimit,
        Failed
    };
    // Keeps the message unless the last hour holds `perAddress` messages from its address or `perHour` in all.
    FeedbackOutcome addFeedback(const FeedbackMessage& message, int perAddress, int perHour);

    bool transaction() { return m_db.transaction(); }
    // Inside a transaction: waits until no other transaction, in this process or another, holds the account, and
    // holds it until this one ends. False when the account is unknown or the wait fails.
    bool lockAccount(const QString& userId);
    bool commit() { return m_db.commit(); }
    void rollback() { m_db.rollback(); }

private:
    bool connect();
    bool createSchema();

    QSqlDatabase m_db;
    QString m_openError;
};
