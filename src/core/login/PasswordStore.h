// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The login passwords the user asked to remember, kept in the desktop's secret store
// (Secret Service or KWallet, through QtKeychain) under the service "Zorvane" with the
// login name as key; never in a file, never in a log.
//
// Every operation is asynchronous: it starts a QtKeychain job and returns at once; its
// answer arrives as a signal on the thread that started it, which must run an event loop.
// The jobs do not belong to the store: one still running when the store goes finishes
// on its own (a password written as a window closes still reaches the store), and its
// answer is dropped. A store that cannot be reached (no D-Bus session, no Secret Service)
// makes each operation fail with a reason; nothing blocks and nothing throws.

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

namespace zorvane::login {

/// How one operation on the store ended.
enum class StoreOutcome
{
    Done,     ///< read, written or deleted
    NotFound, ///< no password is stored under that name (the store itself works)
    Failed,   ///< the store could not do it; the reason tells why
};

class PasswordStore : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kDefaultService = "Zorvane";

    explicit PasswordStore(QObject* parent = nullptr,
                           QString service = QString::fromLatin1(kDefaultService));

    QString service() const { return m_service; }

    /// Asks the store whether it answers, with a read that changes nothing; answers with
    /// probed(). A missing entry counts as an answer: the store works.
    void probe();

    /// Reads the password kept for `name`; answers with readFinished().
    void read(const QString& name);

    /// Keeps `password` for `name`, replacing an earlier one; answers with writeFinished().
    void write(const QString& name, const QString& password);

    /// Deletes the password kept for `name`; answers with removeFinished(). Deleting a
    /// password that is not there is Done or NotFound, depending on the store.
    void remove(const QString& name);

Q_SIGNALS:
    /// `usable` is false when the store did not answer; `reason` then tells why.
    void probed(bool usable, const QString& reason);
    /// `password` is set when the outcome is Done; `reason` when it is Failed.
    void readFinished(const QString& name, zorvane::login::StoreOutcome outcome,
                      const QString& password, const QString& reason);
    void writeFinished(const QString& name, zorvane::login::StoreOutcome outcome,
                       const QString& reason);
    void removeFinished(const QString& name, zorvane::login::StoreOutcome outcome,
                        const QString& reason);

private:
    QString m_service;
};

} // namespace zorvane::login
