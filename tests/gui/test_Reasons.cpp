// Why a picture failed, as the window shows it: the tooltip of a listed
// picture that cannot be read, the details of "Convert Now!"'s closing
// message, and the single picture page's failure message. The damaged
// files are those of the library's own error test.
#include "AppSettings.h"
#include "DamagedInputs.h"
#include "WindowHarness.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

class TestReasons : public QObject
{
    Q_OBJECT

private slots:
    void aPictureThatCannotBeReadSaysWhyInItsTooltip();
    void convertNowKeepsItsCountAndTellsEachFailureInTheDetails();
};

void TestReasons::aPictureThatCannotBeReadSaysWhyInItsTooltip()
{
    WindowHarness harness;
    const QString good = harness.Picture(QStringLiteral("good.jpg"), 40, 30, Qt::red);
    QStringList paths{good};
    const std::vector<faults::BadInput> inputs = faults::BadInputs();
    for (const faults::BadInput &input : inputs) {
        const QString path = harness.Path(QString::fromUtf8(input.name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(input.bytes.data()), static_cast<qint64>(input.bytes.size()));
        paths << path;
    }
    harness.Open()->SetWorkerThreads(3);
    harness.AddPictures(paths);
    QCOMPARE(harness.RowCount(), paths.size());

    // The picture that reads has the plain tooltip: its name.
    QCOMPARE(harness.Row(0).text(1), QStringLiteral("40"));
    QCOMPARE(harness.Row(0).toolTip(0), good);
    QVERIFY(harness.Row(0).toolTip(1).isEmpty());
    for (int i = 1; i < harness.RowCount(); ++i) {
        const faults::BadInput &input = inputs[static_cast<size_t>(i - 1)];
        const QByteArray name = input.name;
        // The row keeps its 0 x 0; the reason is in the tooltip of each column.
        QVERIFY2(harness.Row(i).text(1) == QStringLiteral("0") && harness.Row(i).text(2) == QStringLiteral("0"),
                 name);
        const QString expected = QStringLiteral("This picture cannot be read: ");
        for (int column : {0, 1, 3}) {
            const QString tip = harness.Row(i).toolTip(column);
            QVERIFY2(tip.contains(expected) && tip.contains(QString::fromUtf8(input.text)),
                     qPrintable(name + ": " + tip));
        }
        QVERIFY2(harness.Row(i).toolTip(0).startsWith(paths[i] + QStringLiteral("\n")), name);
    }
}

void TestReasons::convertNowKeepsItsCountAndTellsEachFailureInTheDetails()
{
    WindowHarness harness;
    const QString good = harness.Picture(QStringLiteral("good.jpg"), 40, 30, Qt::red);
    const QString other = harness.Picture(QStringLiteral("other.jpg"), 40, 30, Qt::blue);
    QStringList paths{good};
    QStringList expected;
    for (const faults::BadInput &input : faults::BadInputs()) {
        const QString name = QString::fromUtf8(input.name);
        if (name != QStringLiteral("truncated.jpg") && name != QStringLiteral("crc.png"))
            continue;
        const QString path = harness.Path(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char *>(input.bytes.data()), static_cast<qint64>(input.bytes.size()));
        file.close();
        paths << path;
        expected << path + QStringLiteral(": read: ") + QString::fromUtf8(input.text);
    }
    // A picture that reads, but whose new name is a folder.
    QVERIFY(QDir().mkpath(harness.Path(QStringLiteral("other_small.jpg"))));
    paths << other;
    expected << other + QStringLiteral(": write: not a regular file: Is a directory");

    TfmMain *w = harness.Open();
    w->SetWorkerThreads(2);
    harness.AddPictures(paths);
    for (int i = 0; i < harness.RowCount(); ++i)
        harness.Tick(i);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("1 picture converted successfully."));
    QCOMPARE(harness.ui.last().details,
             QStringLiteral("3 pictures were not converted:\n") + expected.join(QStringLiteral("\n")));

    // A run where every picture converts has no details.
    QVERIFY(QDir().rmdir(harness.Path(QStringLiteral("other_small.jpg"))));
    harness.ui.messages.clear();
    for (int i = 1; i < 3; ++i)
        harness.Tick(i, false);
    QTest::mouseClick(w->btnConvert, Qt::LeftButton);
    QCOMPARE(harness.ui.last().text, QStringLiteral("2 pictures converted successfully."));
    QVERIFY(harness.ui.last().details.isEmpty());
}

QTEST_MAIN(TestReasons)
#include "test_Reasons.moc"
