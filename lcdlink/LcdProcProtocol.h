// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The words of LCDd's text protocol (LCDproc 0.5, protocol 0.3): one command a line, ended by a
// line feed; LCDd answers each with a line of its own ("success", "huh? <reason>", for "hello" the
// "connect ..." line) and sends lines unasked whenever something happens on its side.
namespace LcdProcProtocol {

constexpr int DefaultPort = 13666;

// What LCDd says of itself in its answer to "hello":
//   connect LCDproc 0.5.9 protocol 0.3 lcd wid 20 hgt 4 cellwid 5 cellhgt 8
struct Greeting {
    QString Version;
    QString Protocol;
    int Width = 0;
    int Height = 0;
    int CellWidth = 5;
    int CellHeight = 8;
};
// False when line is no connect line or names no usable display size.
bool ParseGreeting(const QByteArray &line, Greeting &out);

// LCDd's lines that answer nothing: "listen <screen>" and "ignore <screen>" when it starts and stops
// showing one of our screens, "key <key>", "menuevent <event> <id> ...".
bool IsUnsolicited(const QByteArray &line);
// An answer that reports a failure: "huh? <reason>".
bool IsRefusal(const QByteArray &line);

// A string argument as LCDd reads it: in double quotes, with '"' and '\' escaped by a backslash,
// every control character a blank (so no text can end the command or start another one), soft
// hyphens left out, in ISO-8859-1 with the letters it lacks transliterated.
QByteArray Quoted(const QString &text);

// A line of text without its line end (LF, or CR LF from a server that sends them).
QByteArray WithoutLineEnd(const QByteArray &line);

} // namespace LcdProcProtocol
