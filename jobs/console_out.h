#pragma once
// The console of a command-line run: the standard output the program was
// started with. Lines are UTF-8 text ending in "\n". Whether there is a
// console is decided once, at the start of the process; write errors are
// ignored, because the exit code carries the result whatever the reader did
// with the text.

#include <QByteArray>
#include <QString>

#include "config/core_api.h"

namespace tandex::jobs {

// Decides ConsoleAttached: true when the standard output is open. Call it
// first thing in main(), before any file is opened: a closed standard
// output (and error output) gets /dev/null in its place, so that no file the
// program opens later becomes descriptor 1 or 2 and receives console lines.
TANDEX_CORE_API void ConsoleAttach();
bool ConsoleAttached();
// Writes text and "\n", when attached: at once to a terminal, to a file or
// a pipe in blocks (ConsoleDetach writes what is left).
void ConsoleWriteLn(const QString& text);
// The bytes ConsoleWriteLn writes for text, "\n" included; any thread may
// make them.
QByteArray ConsoleLineBytes(const QString& text);
// Writes lines made by ConsoleLineBytes, when attached, as ConsoleWriteLn
// writes one: at once to a terminal, in blocks otherwise.
void ConsoleWriteBytes(const QByteArray& lines);
// Whether the console is a terminal, where a user reads each line as it
// comes.
bool ConsoleIsTerminal();
// A file or folder name for a console line that scripts read back: one
// line, whatever the name holds. Each byte of a control character (C0,
// DEL, C1, the line and paragraph separators), and each byte that is not
// UTF-8, is written "\xNN", NN its hexadecimal value; a backslash that
// would read as the start of such a "\xNN" or of "\\" is written "\\".
// Reading back, "\\" is a backslash, "\xNN" the byte NN, and any other
// backslash itself: a name with neither stays as it is.
QString ConsoleNameText(QStringView name);
// ConsoleNameText(name) added to line.
void AppendConsoleNameText(QString& line, QStringView name);
// Nothing to release on this platform; pending output is written.
void ConsoleDetach();

}  // namespace tandex::jobs
