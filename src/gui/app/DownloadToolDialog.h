// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 下载工具设置: the choice of the tool that ed2k links are handed to. Automatic (aMule's
// `ed2k` command, else the desktop's handler), a remote aMule daemon (host, port and the
// password of its external connections) or a command of the user's own with %u for the
// link. 确定 checks the choice (a problem is shown and the dialog stays), keeps it in the
// settings file and a typed password in the desktop's secret store (never in a file); an
// empty password box keeps the password already stored. The dialog closes once both are
// kept; a secret store that refuses is said, and the dialog stays open.

#include <QDialog>

#include "core/handoff/DownloadTool.h"

class QLineEdit;
class QRadioButton;
class QSpinBox;
class QDialogButtonBox;

class DownloadToolDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DownloadToolDialog(QWidget* parent = nullptr);

    /// The choice the controls show.
    zorvane::handoff::DownloadToolChoice choice() const;

    // Controls; each object name equals the member name.
    QRadioButton* AutomaticRadio = nullptr;
    QRadioButton* DaemonRadio = nullptr;
    QRadioButton* CommandRadio = nullptr;
    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortSpin = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QLineEdit* CommandEdit = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    void accept() override;

private:
    void showChoice(const zorvane::handoff::DownloadToolChoice& choice);
    void enableFields();
};
