// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormFonts.h"

#include <QGuiApplication>
#include <QStringList>

namespace FormFonts {

QFont General(bool bold)
{
    QFont font = QGuiApplication::font();
    // "Sans Serif" is Qt's own placeholder when no desktop theme names a font.
    if (font.family().isEmpty() || font.family() == QLatin1String("Sans Serif"))
        return Tahoma(11, bold);
    font.setBold(bold);
    return font;
}

QFont Tahoma(int pixelSize, bool bold)
{
    QFont font;
    // Liberation Sans before DejaVu Sans: its widths are closer to Tahoma's, so the texts fit the
    // controls they were measured for.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont CourierNew(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace FormFonts
