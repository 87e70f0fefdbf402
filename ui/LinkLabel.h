// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>

class QPalette;

// A word that opens something when clicked, drawn underlined in the palette's link colour (the
// label keeps to it when the palette changes, as on a switch to a dark theme). It reports the
// click, or Enter on it, as linkActivated.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

    // The palette's link colour; where it hardly stands out from the window's background (a dark
    // theme that leaves the light theme's blue), the same hue made light or dark enough to read.
    static QColor ReadableLinkColour(const QPalette &palette);
    // The contrast ratio of two colours as web accessibility measures it, from 1 to 21.
    static double Contrast(const QColor &a, const QColor &b);

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    QString m_word;
};
