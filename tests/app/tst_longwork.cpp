// Long work in the window: a large file loads, saves or is rewritten while the window
// goes on painting and answering; input waits, Esc cancels what has not written yet.
#include "app/ribbon.h"
#include "documents/worker.h"
#include "windowfixture.h"

#include <QProgressBar>
#include <QTimer>

using namespace tavolin;

namespace {

QByteArray bigText(int megabytes) {
    return QByteArray("0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstu\n")
        .repeated(megabytes * (1 << 20) / 68);
}

} // namespace

class TestLongWork : public QObject {
    Q_OBJECT
private slots:
    void loadGoesOnWhileTheWindowAnswers() {
        QTemporaryDir dir;
        const QByteArray bytes = bigText(8);
        const QString path = writeFile(dir, QStringLiteral("big.txt"), bytes);
        WindowFixture f;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(1);
        f.w().OpenOrActivate(path);
        // The call came back at once: the text comes in as long work.
        QVERIFY(JobRunning());
        QCOMPARE(f.tabs(), 2);
        QTest::keyClicks(f.active(), QStringLiteral("xy")); // held back
        QTRY_VERIFY_WITH_TIMEOUT(!JobRunning(), 30000);
        QVERIFY(ticks > 0);
        QCOMPARE(f.active()->TextBytes().size(), std::size_t(bytes.size()));
        QCOMPARE(f.active()->FilePath, path);
        QVERIFY(f.dialogs->messages.isEmpty());
        QVERIFY(f.w().progressBar->isHidden());
        QVERIFY(f.w().statusText().contains(QStringLiteral("Length: ") +
                                            QString::number(bytes.size())));
    }

    void escCancelsALoad() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("big.txt"), bigText(64));
        WindowFixture f;
        f.w().OpenOrActivate(path);
        QVERIFY(JobRunning());
        QTest::keyClick(f.active(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!JobRunning(), 30000);
        // The document stays, empty and without the file; nothing to tell.
        QCOMPARE(f.tabs(), 2);
        QVERIFY(f.active()->TextBytes().empty());
        QVERIFY(f.active()->FilePath.isEmpty());
        QVERIFY(f.dialogs->messages.isEmpty());
    }

    void escLeavesASaveAlone() {
        QTemporaryDir dir;
        const QByteArray bytes = bigText(8);
        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        WindowFixture f;
        f.active()->SetTextBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        f.active()->MarkChanged();
        f.dialogs->saveAnswers.push_back(path);
        f.w().saveFileClicked();
        QVERIFY(JobRunning());
        QTest::keyClick(f.active(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!JobRunning(), 30000);
        QCOMPARE(readFile(path), bytes);
        QVERIFY(!f.active()->Unsaved);
        QVERIFY(!f.w().tabCaption(0).contains(QLatin1Char('*')));
    }

    void closeWaitsForItsSave() {
        // "Save the file?" Yes on a large text: the tab closes once the save is done.
        QTemporaryDir dir;
        const QByteArray bytes = bigText(8);
        const QString path = writeFile(dir, QStringLiteral("big.txt"), "old");
        WindowFixture f({path});
        QTRY_VERIFY(!JobRunning());
        f.w().newDocumentClicked();
        f.w().prevTabActExecute();
        f.active()->SetTextBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        f.active()->MarkChanged();
        f.dialogs->messageAnswers.push_back(QMessageBox::Yes);
        f.w().closeCurDocActExecute();
        QCOMPARE(f.tabs(), 2); // still saving
        QTRY_VERIFY_WITH_TIMEOUT(!JobRunning(), 30000);
        QCOMPARE(f.tabs(), 1);
        QCOMPARE(readFile(path), bytes);
    }

    void escCancelsATextCommand() {
        WindowFixture f;
        const QByteArray bytes = bigText(64);
        f.active()->SetTextBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        QVERIFY(f.w().RunTextCommand(TextCommand::Uppercase));
        QVERIFY(JobRunning());
        QTest::keyClick(f.active(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!JobRunning(), 30000);
        // The text is as it was, and nothing can be undone.
        QVERIFY(f.active()->TextBytes() ==
                std::string_view(bytes.constData(), std::size_t(bytes.size())));
        QVERIFY(!f.active()->Unsaved);
        QVERIFY(f.dialogs->messages.isEmpty());
    }
};

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
