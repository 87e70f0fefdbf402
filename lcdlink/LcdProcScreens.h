// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayContent.h"
#include "DisplayLayout.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <array>
#include <optional>

// Our two screens on LCDd, "Download" and "Übersicht", as LCDd has them: which exist and what
// each widget was last set to. update() gives the commands that bring them to new content and
// nothing for what LCDd shows already, so a tick where nothing changed sends nothing.
class LcdProcScreens {
public:
    struct Command {
        QByteArray line; // without its line end
        int answers = 1; // lines LCDd answers it with
    };

    // How long LCDd shows each screen before the next, in eighths of a second.
    static constexpr int DurationEighths = 32;
    // Eighths of a second per step of a name that is longer than its place.
    static constexpr int ScrollEighths = 3;

    // The display as LCDd described it; LCDd has none of our screens (a new connection).
    void reset(int columns, int rows, int cellWidth);

    // The commands for content, counted as sent: the screens and their widgets where LCDd does
    // not have them yet, then every widget whose text, bar or place differs from the last one
    // sent. No content (no downloads): the screens go, so the display returns to other clients.
    QList<Command> update(const std::optional<DisplayContent> &content);

    bool screensShown() const { return m_screens[0].added; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // The widget_set arguments of a widget, as sent to LCDd (after "widget_set <screen> <id> ").
    QByteArray setArguments(const DisplayLayout::Widget &w) const;

private:
    struct Screen {
        bool added = false;
        QHash<QString, QByteArray> widgets; // id -> arguments last sent; present = added
    };
    void updateScreen(QList<Command> &out, int index, const DisplayContent &content);

    std::array<Screen, DisplayLayout::ScreenCount> m_screens;
    int m_columns = 20;
    int m_rows = 4;
    int m_cellWidth = 5;
};
