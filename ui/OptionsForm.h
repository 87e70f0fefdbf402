// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class ActivityLog;
class Platform;
class Settings;
class frmOptionen;

// The options window of its owner, one at a time: loaded (Form_Load) when first shown, deleted when
// closed, loaded afresh the next time. settings, log and platform must outlive it.
class OptionsForm : public QObject {
    Q_OBJECT
public:
    OptionsForm(Settings &settings, ActivityLog &log, Platform &platform, QObject *parent = nullptr);
    ~OptionsForm() override;

    // Shows the window, loading it first when it is not loaded.
    frmOptionen *ShowForm();
    // Unloads the window if it is loaded.
    void CloseForm();
    // The loaded window, nullptr when none.
    frmOptionen *loaded() const;

private:
    Settings &m_settings;
    ActivityLog &m_log;
    Platform &m_platform;
    QPointer<frmOptionen> m_form;
};
