#pragma once

#include <QSqlDatabase>
#include <QString>

#include <chrono>

// The store an address names: "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE" (parts left out
// come from libpq's PG* variables), to which "?pool_mode=transaction" adds that a pooler in front of the database
// hands out its server connections a transaction at a time ("session", the default, for a pooler that gives each
// connection a server session of its own, as the database itself does). An SQLite file, its journal and the folders
// made for it are its owner's alone.
class StoreAddress
{
public:
    // What the operator sets where a pooler in front of the database shares its server sessions among connections.
    static const QString sharedSessionsAdvice;

    // A connection of its own to the store, not opened yet; an invalid one, with `error` saying why, when the address
    // names no store this service can use or the file cannot be made its owner's alone. A PostgreSQL server gets
    // `serverWait` to answer the connection, and the kernel gives up the connection once it has left the bytes sent
    // unacknowledged for that long, or has found it silent that long and its probes unanswered after (keepalives).
    static QSqlDatabase database(const QString& url, QString& error,
                                 std::chrono::milliseconds serverWait = StoreAddress::serverWait);
    // What stands in the way of the address naming a store the service can use, as far as can be told without making
    // anything, for the operator who gave it: another kind of address, an SQLite file that cannot be one (below) or
    // whose folder could not be made or written in; nothing when none does.
    static QString refusal(const QString& url);
    // What stands in the way of the path naming an SQLite store, without changing anything: a path that names a
    // folder, or something there that is neither a store the service made (StoreFileContent) nor an empty file;
    // nothing for such a store, an empty file or no file, which is made.
    static QString fileObstacle(const QString& path);
    // Whether the address says that a pooler hands out the database's server connections a transaction at a time, so
    // that no connection may rely on what a statement before its transaction left in the server's session.
    static bool poolsTransactions(const QString& url);
    // The store as the operator is told of it: an SQLite file by its whole path, a PostgreSQL address without the
    // password it may hold, with the pooler's mode it names.
    static QString shown(const QString& url);
    // How long a statement on an SQLite store waits for the write lock another connection holds, in this process or
    // another, before it fails: the start's look at the tables, an account added from the command line, a sign-up or
    // feedback wait for a sync being written rather than fail. A sync waits as long in all at most, and half a second
    // for any one writer (WriteLockWait).
    static const std::chrono::milliseconds sqliteWriterWait;
    // How long a statement on a PostgreSQL store waits by default for the server to take its bytes or send the next,
    // before its connection is given up: well past what any honest statement waits, a sync for its account half a
    // second, and well within the 60 seconds the program waits for its answer.
    static const std::chrono::seconds serverWait;
};
