/*
 * Finds the help file relative to the program's directory and puts together the version text. The
 * picture libraries' versions come from macros in their headers, fixed at compile time, while
 * qVersion() reports the Qt in use at run time. A library whose version macros are not there
 * yields an empty version, and library() then shows its name alone.
 */
#include "ProgramHelp.h"

#include "ImageLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if __has_include(<jconfig.h>)
#include <jconfig.h>
#endif
#if __has_include(<png.h>)
#include <png.h>
#endif
#if __has_include(<gif_lib.h>)
#include <gif_lib.h>
#endif
#if __has_include(<tiffvers.h>)
#include <tiffvers.h>
#endif

#ifndef PELORIN_VERSION
// Used when the build defines no version. A value from the build must be a string literal, as
// QStringLiteral wraps it.
#define PELORIN_VERSION "unknown"
#endif
#ifndef PELORIN_HELP_FROM_BIN
#define PELORIN_HELP_FROM_BIN "../share/doc/pelorin/help.html"
#endif

QStringList HelpFileCandidates(const QString &programDir)
{
    const QDir dir(programDir);
    // In order of preference. With the default path, /usr/bin gives
    // /usr/share/doc/pelorin/help.html, then /usr/bin/help.html; cleanPath resolves the "..".
    return {QDir::cleanPath(dir.filePath(QStringLiteral(PELORIN_HELP_FROM_BIN))),
            QDir::cleanPath(dir.filePath(QStringLiteral("help.html")))};
}

QString HelpFilePath()
{
    // The first candidate that is a file wins; a directory of that name is passed over. Empty when
    // there is none.
    for (const QString &path : HelpFileCandidates(QCoreApplication::applicationDirPath()))
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

namespace {

// "name version", or the name alone when its headers were not at hand.
QString library(const char *name, const QString &version)
{
    return version.isEmpty() ? QString::fromLatin1(name)
                             : QStringLiteral("%1 %2").arg(QLatin1String(name), version);
}

QString turboVersion()
{
#ifdef LIBJPEG_TURBO_VERSION_NUMBER
    const int n = LIBJPEG_TURBO_VERSION_NUMBER;  // MMMmmmppp
    // For example, 2001005 gives 2, then 2001 % 1000 = 1, then 5: "2.1.5".
    return QStringLiteral("%1.%2.%3").arg(n / 1000000).arg(n / 1000 % 1000).arg(n % 1000);
#else
    return QString();
#endif
}

QString pngVersion()
{
#ifdef PNG_LIBPNG_VER_STRING
    return QStringLiteral(PNG_LIBPNG_VER_STRING);
#else
    return QString();
#endif
}

QString gifVersion()
{
#if defined(GIFLIB_MAJOR) && defined(GIFLIB_MINOR) && defined(GIFLIB_RELEASE)
    return QStringLiteral("%1.%2.%3").arg(GIFLIB_MAJOR).arg(GIFLIB_MINOR).arg(GIFLIB_RELEASE);
#else
    return QString();
#endif
}

QString tiffVersion()
{
#if defined(TIFFLIB_MAJOR_VERSION)
    return QStringLiteral("%1.%2.%3")
        .arg(TIFFLIB_MAJOR_VERSION).arg(TIFFLIB_MINOR_VERSION).arg(TIFFLIB_MICRO_VERSION);
#elif defined(TIFFLIB_VERSION)
    return QString::number(TIFFLIB_VERSION);  // older releases give only a date
#else
    return QString();
#endif
}

} // namespace

QString ProgramVersion()
{
    return QStringLiteral(PELORIN_VERSION);
}

QString AboutText()
{
    // The places are filled by number, not by position, so %7 takes the last argument although it
    // stands before %3. One arg call fills them all, so a percent sign inside a value is not taken
    // for a place.
    return QCoreApplication::translate("ProgramHelp",
               "Pelorin %1\nMake the Pictures Smaller\n\n"
               "Window: Qt %2\n"
               "Pictures: %7, built with %3, %4, %5 and %6")
        .arg(ProgramVersion(), QString::fromLatin1(qVersion()),
             library("libjpeg-turbo", turboVersion()), library("libpng", pngVersion()),
             library("giflib", gifVersion()), library("libtiff", tiffVersion()),
             QString::fromLatin1(ImageLibraryFileName()));
}
