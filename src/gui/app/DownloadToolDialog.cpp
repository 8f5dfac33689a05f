// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/DownloadToolDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/common/ClientSettings.h"
#include "core/login/PasswordStore.h"
#include "gui/platform/SkinMessage.h"

using zorvane::handoff::DownloadToolChoice;
using zorvane::handoff::DownloadToolKind;
using zorvane::login::PasswordStore;
using zorvane::login::StoreOutcome;
using zorvane::platform::SkinMessage;

namespace {

// Sets the object name and returns the same control, so each control is created, named and stored
// in one expression.
template <typename Control> Control* named(Control* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

} // namespace

DownloadToolDialog::DownloadToolDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DownloadToolDialog"));
    setWindowTitle(QStringLiteral(u"下载工具设置"));
    setModal(true);

    // Every radio button has the dialog as its parent, so as siblings they are mutually exclusive
    // and the dialog deletes them.
    AutomaticRadio =
        named(new QRadioButton(
                  QStringLiteral(u"自动（aMule 的 ed2k 命令，或系统中打开电驴链接的程序）"), this),
              "AutomaticRadio");
    DaemonRadio = named(new QRadioButton(QStringLiteral(u"远程 aMule 守护进程（外部连接）"), this),
                        "DaemonRadio");
    HostEdit = named(new QLineEdit(this), "HostEdit");
    HostEdit->setPlaceholderText(QStringLiteral(u"主机名或地址，如 192.168.1.10"));
    PortSpin = named(new QSpinBox(this), "PortSpin");
    // The valid TCP port range. QSpinBox clamps any stored port outside it.
    PortSpin->setRange(1, 65535);
    PasswordEdit = named(new QLineEdit(this), "PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // The box is never filled from the store. Left empty, it means "keep the saved password".
    PasswordEdit->setPlaceholderText(QStringLiteral(u"留空则保留已保存的密码"));
    CommandRadio = named(new QRadioButton(QStringLiteral(u"自定义命令"), this), "CommandRadio");
    CommandEdit = named(new QLineEdit(this), "CommandEdit");
    CommandEdit->setPlaceholderText(QStringLiteral(u"如 ed2k %u（%u 代表下载地址）"));
    Buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this),
                    "Buttons");
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));

    // These layouts have no parent yet; adding them to the dialog's layout below reparents them.
    auto* daemonFields = new QFormLayout;
    daemonFields->addRow(QStringLiteral(u"主机："), HostEdit);
    daemonFields->addRow(QStringLiteral(u"端口："), PortSpin);
    daemonFields->addRow(QStringLiteral(u"密码："), PasswordEdit);
    auto* commandFields = new QFormLayout;
    commandFields->addRow(QStringLiteral(u"命令："), CommandEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AutomaticRadio);
    layout->addWidget(DaemonRadio);
    layout->addLayout(daemonFields);
    layout->addWidget(CommandRadio);
    layout->addLayout(commandFields);
    layout->addWidget(Buttons);

    // toggled fires for the button that turns off as well as the one that turns on. enableFields
    // reads the current checks, so the order of these calls does not matter.
    for (QRadioButton* radio : {AutomaticRadio, DaemonRadio, CommandRadio}) {
        connect(radio, &QRadioButton::toggled, this, [this] { enableFields(); });
    }
    connect(Buttons, &QDialogButtonBox::accepted, this, &DownloadToolDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &DownloadToolDialog::reject);
    // The connections above are already in place, and showChoice also calls enableFields itself.
    showChoice(zorvane::handoff::LoadDownloadToolChoice());
}

void DownloadToolDialog::showChoice(const DownloadToolChoice& choice)
{
    // If kind matches none of the three, no button is checked, and choice() then reads back
    // Automatic.
    AutomaticRadio->setChecked(choice.kind == DownloadToolKind::Automatic);
    DaemonRadio->setChecked(choice.kind == DownloadToolKind::AmuleDaemon);
    CommandRadio->setChecked(choice.kind == DownloadToolKind::OwnCommand);
    HostEdit->setText(choice.host);
    PortSpin->setValue(choice.port);
    CommandEdit->setText(choice.command);
    enableFields();
}

void DownloadToolDialog::enableFields()
{
    // The casts give the initializer list one element type, QWidget*.
    for (QWidget* field : {static_cast<QWidget*>(HostEdit), static_cast<QWidget*>(PortSpin),
                           static_cast<QWidget*>(PasswordEdit)}) {
        field->setEnabled(DaemonRadio->isChecked());
    }
    CommandEdit->setEnabled(CommandRadio->isChecked());
}

DownloadToolChoice DownloadToolDialog::choice() const
{
    DownloadToolChoice choice;
    // Automatic is the fallback when neither the daemon nor the command button is checked.
    choice.kind = DaemonRadio->isChecked()    ? DownloadToolKind::AmuleDaemon
                  : CommandRadio->isChecked() ? DownloadToolKind::OwnCommand
                                              : DownloadToolKind::Automatic;
    // The password is not part of the choice. It goes only to the secret store in accept().
    choice.host = HostEdit->text().trimmed();
    choice.port = PortSpin->value();
    choice.command = CommandEdit->text().trimmed();
    return choice;
}

void DownloadToolDialog::accept()
{
    const DownloadToolChoice chosen = choice();
    // A problem with the choice leaves the dialog open with the user's input intact.
    if (const std::optional<QString> problem = zorvane::handoff::ChoiceProblem(chosen)) {
        SkinMessage::ShowMessage(this, *problem);
        return;
    }
    if (!zorvane::handoff::SaveDownloadToolChoice(chosen)) {
        SkinMessage::ShowMessage(
            this,
            QStringLiteral(u"无法保存下载工具设置到 %1。").arg(zorvane::ClientSettings::path()));
        return;
    }
    const QString password = PasswordEdit->text();
    // The settings are saved by this point. The dialog closes at once unless a daemon password was
    // typed.
    if (chosen.kind != DownloadToolKind::AmuleDaemon || password.isEmpty()) {
        QDialog::accept();
        return;
    }
    // The password goes to the secret store; the dialog closes once it is kept.
    Buttons->setEnabled(false);
    // Parented to the dialog, so the store still goes if the dialog is destroyed before the write
    // answers.
    auto* store =
        new PasswordStore(this, QString::fromLatin1(zorvane::handoff::kDownloadToolSecretService));
    connect(store, &PasswordStore::writeFinished, this,
            [this, store](const QString&, StoreOutcome outcome, const QString& reason) {
                // deleteLater, not delete: this handler runs inside the store's own signal.
                store->deleteLater();
                Buttons->setEnabled(true);
                if (outcome == StoreOutcome::Failed) {
                    SkinMessage::ShowMessage(
                        this, QStringLiteral(u"无法把密码保存到系统密钥环：%1").arg(reason));
                    return;
                }
                // The password stays in the box after a failed write, so the user can try again;
                // after success it is cleared.
                PasswordEdit->clear();
                QDialog::accept();
            });
    // The write answers asynchronously through writeFinished above, under a key derived from the
    // chosen daemon.
    store->write(zorvane::handoff::DaemonPasswordKey(chosen), password);
}
