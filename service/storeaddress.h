#pragma once

#include <QSqlDatabase>
#include <QString>

#include <chrono>

// The store an address names: "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE" (parts left out
// come from libpq's PG* variables). An SQLite file, its journal and the folders made for it are its owner's alone.
class StoreAddress
{
public:
    // A connection of its own to the store, not opened yet; an invalid one, with `error` saying why, when the address
    // names no store this service can use or the file cannot be made its owner's alone.
    static QSqlDatabase database(const QString& url, QString& error);
    // What stands in the way of the address naming a store the service can use, as far as can be told without making
    // anything, for the operator who gave it: another kind of address, an SQLite file that cannot be one (below) or
    // whose folder could not be made or written in; nothing when none does.
    static QString refusal(const QString& url);
    // What stands in the way of the path naming an SQLite store, without changing anything: a path that names a
    // folder, or something there that is neither a store the service made (StoreFileContent) nor an empty file;
    // nothing for such a store, an empty file or no file, which is made.
    static QString fileObstacle(const QString& path);
    // The store as the operator is told of it: an SQLite file by its whole path, a PostgreSQL address without the
    // password it may hold, nor any part the service does not read.
    static QString shown(const QString& url);
    // How long a statement on an SQLite store waits for the write lock another connection holds, in this process or
    // another, before it fails: the start's look at the tables, an account added from the command line, a sign-up or
    // feedback wait for a sync being written rather than fail. A sync waits as long in all at most, and half a second
    // for any one writer (WriteLockWait).
    static const std::chrono::milliseconds sqliteWriterWait;
};
