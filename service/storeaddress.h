#pragma once

#include <QSqlDatabase>
#include <QString>

// The store an address names: "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE" (parts left out
// come from libpq's PG* variables). An SQLite file, its journal and the folders made for it are its owner's alone.
class StoreAddress
{
public:
    // A connection of its own to the store, not opened yet; an invalid one, with `error` saying why, when the address
    // names no store this service can use or the file cannot be made its owner's alone.
    static QSqlDatabase database(const QString& url, QString& error);
};
