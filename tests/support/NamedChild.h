// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A window's widget, menu or menu entry found by its objectName, as the window names its controls,
// instead of an accessor the window would keep for the tests.
#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename T> T *namedChild(const QObject *window, const char *name)
{
    T *child = window->findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("%s has no child named %s of the type asked for", qPrintable(window->objectName()), name);
    return child;
}
