// The preview part of the window's benchmark: "Preview" of a 12 MP photo,
// timed from a change of the quality in the options dialog to the new
// 640 x 480 picture on show, on one core, beside the same conversion made
// without the window (ConvertWithPlan into a file) and on plain
// libjpeg-turbo, in one run.
#ifndef PELORIN_BENCH_PREVIEWBENCH_H
#define PELORIN_BENCH_PREVIEWBENCH_H

#include <QString>
#include <QStringList>

class BenchUi;

// photos: pictures to make the 12 MP photo of (side by side, at their size);
// work: a folder for it and the outputs; changes: how many changes are
// timed. Prints its table; false (after a message) when something failed.
bool BenchPreview(BenchUi &ui, const QStringList &photos, const QString &work, int changes);

#endif
