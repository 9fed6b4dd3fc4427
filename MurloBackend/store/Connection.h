#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <map>
#include <optional>

namespace murlo::backend {

/// Where the database is.
struct DatabaseAddress {
    bool isPostgres = false;
    QString path; ///< the file; of SQLite
    QString host; ///< a name, an address or a socket's folder; empty: the library's own choice
    int port = -1;
    QString name, user, password;
    QString options; ///< as QSqlDatabase takes them

    /// A file, or "postgresql://user:password@host:port/name?host=/folder&sslmode=require"; empty
    /// means the usual file. Nothing if it cannot be understood.
    [[nodiscard]] static std::optional<DatabaseAddress> parse(const QString& text);
    /// In the service manager's state folder, or among this user's data.
    [[nodiscard]] static QString usualFile();
};

/// One thread's connection to the database, with the statements that it has prepared. Values are
/// bound, never written into statements. The thread that opens it uses and closes it.
class Connection {
public:
    explicit Connection(DatabaseAddress address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Opens it, an SQLite file readable by its owner alone and with write-ahead log and full
    /// synchronisation. False if that fails; `fault` tells why.
    [[nodiscard]] bool open();
    void close();
    /// Whether the database is an SQLite file that is open no longer under its name: it was
    /// removed, or another one is there.
    [[nodiscard]] bool isGone() const;
    /// Asks whether the database is still there, and opens the connection anew if not. True if
    /// there is a working connection at the end.
    [[nodiscard]] bool revive();

    /// Runs a statement with these values in place of its question marks. The rows, or nothing if
    /// it failed.
    [[nodiscard]] std::optional<QList<QVariantList>> select(const QString& statement,
                                                            const QVariantList& values = {});
    /// The same without rows.
    [[nodiscard]] bool execute(const QString& statement, const QVariantList& values = {});

    /// Runs a statement that cannot be prepared: of schema, session and transactions.
    [[nodiscard]] bool command(const QString& statement);

    /// Begins a transaction that writes; on SQLite it has the write lock from the start.
    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    void rollback();

    [[nodiscard]] bool isPostgres() const { return m_address.isPostgres; }
    /// What went wrong last, for the log: the driver's words, which name no values of ours.
    [[nodiscard]] QString fault() const { return m_fault; }

private:
    QSqlQuery* run(const QString& statement, const QVariantList& values);
    [[nodiscard]] bool configureFile();

    DatabaseAddress m_address;
    QString m_name; ///< of the connection within Qt
    QSqlDatabase m_database;
    std::optional<std::pair<quint64, quint64>> m_file; ///< device and inode; of an SQLite file
    std::map<QString, QSqlQuery> m_prepared;
    QString m_fault;
};

} // namespace murlo::backend
