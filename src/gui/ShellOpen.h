// ShellOpen: hands a web address or a file to the desktop's default
// handler, as a double click in the file manager would. No shell is
// involved, so nothing in target is ever run as a command.
#ifndef PELORIN_SHELLOPEN_H
#define PELORIN_SHELLOPEN_H

// target: an address with a scheme ("https://...") or a file path (UTF-8).
// NULL or "": false, nothing is done. Otherwise the desktop is asked to open
// it; false when no handler could be started (no xdg-open, no desktop
// service), true when one was. A handler that starts and then finds no
// viewer is not seen here.
bool ShellOpen(const char *target);

#endif
