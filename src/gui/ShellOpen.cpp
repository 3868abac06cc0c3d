#include "ShellOpen.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

bool ShellOpen(const char *target)
{
    if (!target || !*target)
        return false;
    const QString text = QFile::decodeName(target);
    // Only an absolute address with a scheme is taken as one; anything else
    // names a file, so a name like "a:b" is never read as a URL scheme.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().size() < 2 || text.startsWith(QLatin1Char('/')))
        url = QUrl::fromLocalFile(text);
    return QDesktopServices::openUrl(url);
}
