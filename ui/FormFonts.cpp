// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormFonts.h"

#include <QStringList>

namespace FormFonts {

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
