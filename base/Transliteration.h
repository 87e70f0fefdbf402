// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Names for displays and wires whose single-byte code page cannot carry every letter: what the
// code page cannot carry is written in Latin letters instead (ICU's transliteration, so
// "Москва 2024.avi" becomes "Moskva 2024.avi", "Αθήνα" "Athena", "北京" "bei jing"), and
// everything it can carry stays as it is. A text the code page carries whole comes back
// unchanged, character for character.
namespace Transliteration {

enum class CodePage {
    Latin1,      // ISO-8859-1: what LCDd hands to its display drivers
    Windows1252, // the jaLCDs wire
};

// True when every character of text has a byte in the code page.
bool CanCarry(const QString &text, CodePage page);

// text in characters the code page carries: every character it cannot carry is transliterated;
// marks and signs without a letter of their own (accents left alone, joiners, direction marks)
// go, and so do pictures (emoji, flags), which leave one blank where they stood between two words;
// line and paragraph separators and spaces the page lacks become blanks; whatever else has no
// Latin form becomes "?".
QString ForCodePage(const QString &text, CodePage page);

} // namespace Transliteration
