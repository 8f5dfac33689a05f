// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/login/PasswordStore.h"

#include <utility>

#include <QPointer>
#include <qt6keychain/keychain.h>

namespace zorvane::login {

namespace {

/// The key the probe reads: no login name starts with a control character.
const QString kProbeKey = QStringLiteral("\x01probe");

// Folds QtKeychain's error codes into three outcomes: no error is Done, a missing entry is
// NotFound, and every other code, whatever its cause, is Failed.
StoreOutcome outcomeOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return StoreOutcome::Done;
    case QKeychain::EntryNotFound:
        return StoreOutcome::NotFound;
    default:
        return StoreOutcome::Failed;
    }
}

/// What went wrong, for the user: QtKeychain's own text, else the kind of error.
QString reasonOf(const QKeychain::Job& job)
{
    // Done and NotFound carry no reason, so the reason in each signal is empty unless the outcome
    // is Failed.
    if (outcomeOf(job) != StoreOutcome::Failed) {
        return {};
    }
    QString reason = job.errorString().trimmed();
    // A blank or whitespace-only error text falls back to the error code's integer value, so a
    // failure never reaches the user without some reason.
    if (reason.isEmpty()) {
        reason = QStringLiteral("QtKeychain error %1").arg(int(job.error()));
    }
    return reason;
}

/// Starts `job` (which deletes itself once finished) and hands it to `answer` on the
/// store's thread as long as the store exists.
template <typename JobType, typename Answer>
void run(JobType* job, PasswordStore* store, Answer answer)
{
    // With auto-delete the job frees itself after emitting finished, so the store never owns or
    // deletes it.
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain file
    // The job is the connection's context, so the connection dies with the job. The QPointer turns
    // null when the store is destroyed first, and the answer is then dropped instead of touching a
    // dead object.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [store = QPointer<PasswordStore>(store), job, answer = std::move(answer)] {
                         if (store) {
                             answer(*store, *job);
                         }
                     });
    // Started only after connecting, so no finished signal can be emitted before the handler is
    // attached.
    job->start();
}

} // namespace

PasswordStore::PasswordStore(QObject* parent, QString service)
    : QObject(parent), m_service(std::move(service))
{}

void PasswordStore::probe()
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(kProbeKey);
    run(job, this, [](PasswordStore& store, const QKeychain::ReadPasswordJob& done) {
        // Only a Failed read makes the store unusable; a NotFound answer still shows that the
        // store replied.
        const bool usable = outcomeOf(done) != StoreOutcome::Failed;
        Q_EMIT store.probed(usable, usable ? QString() : reasonOf(done));
    });
}

void PasswordStore::read(const QString& name)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(name);
    // The name is captured by value, so the answer names the key it was asked for even when
    // several reads run at once.
    run(job, this, [name](PasswordStore& store, const QKeychain::ReadPasswordJob& done) {
        const StoreOutcome outcome = outcomeOf(done);
        Q_EMIT store.readFinished(name, outcome,
                                  outcome == StoreOutcome::Done ? done.textData() : QString(),
                                  reasonOf(done));
    });
}

void PasswordStore::write(const QString& name, const QString& password)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(name);
    job->setTextData(password);
    run(job, this, [name](PasswordStore& store, const QKeychain::WritePasswordJob& done) {
        Q_EMIT store.writeFinished(name, outcomeOf(done), reasonOf(done));
    });
}

void PasswordStore::remove(const QString& name)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(name);
    run(job, this, [name](PasswordStore& store, const QKeychain::DeletePasswordJob& done) {
        Q_EMIT store.removeFinished(name, outcomeOf(done), reasonOf(done));
    });
}

} // namespace zorvane::login
