// ProgramHelp: where the program's help page is, and the text of the About
// box. The help page is made from the README at build time and installed
// with the program; the build tree keeps it at the same place relative to
// the program, so one rule finds it in both.
#ifndef PELORIN_PROGRAMHELP_H
#define PELORIN_PROGRAMHELP_H

#include <QString>
#include <QStringList>

// The places the help page may be, best first, for the program in
// programDir: the install's share/doc/pelorin/help.html relative to bin/,
// then help.html beside the program.
QStringList HelpFileCandidates(const QString &programDir);

// The first candidate for the running program that is a file; empty when
// there is none.
QString HelpFilePath();

// The program's version, "1.0.0".
QString ProgramVersion();

// The About box's text: the program's name and version, and the versions
// of the libraries in use. Qt's is the one running; those of the picture
// formats are the ones libRastrel.so.1 was built with in this build (the
// program compiles against the same headers).
QString AboutText();

#endif
