// SPDX-License-Identifier: GPL-3.0-or-later
#include "OptionsForm.h"

#include "frmOptionen.h"

OptionsForm::OptionsForm(Settings &settings, ActivityLog &log, Platform &platform, QObject *parent)
    : QObject(parent), m_settings(settings), m_log(log), m_platform(platform)
{
}

OptionsForm::~OptionsForm()
{
    delete m_form.data();
}

frmOptionen *OptionsForm::ShowForm()
{
    if (!m_form) {
        m_form = new frmOptionen(m_settings, m_log, m_platform);
        // Closed is unloaded: the next ShowForm loads a new window, also before this one is deleted.
        connect(m_form.data(), &frmOptionen::unloaded, this, [this, form = m_form.data()] {
            if (m_form == form)
                m_form = nullptr;
        });
    }
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
    return m_form;
}

void OptionsForm::CloseForm()
{
    if (QPointer<frmOptionen> form = m_form)
        form->close();
}

frmOptionen *OptionsForm::loaded() const
{
    return m_form;
}
