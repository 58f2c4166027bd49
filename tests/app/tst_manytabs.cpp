// Many documents in one window: files named on the command line, handed over by a later
// start and restored from the journal come in as tabs in their order with their captions,
// and the tab row keeps showing the tabs in view as it scrolls.
#include "app/ribbon.h"
#include "documents/tabstrip.h"
#include "journal/recorder.h"
#include "windowfixture.h"

#include <QImage>
#include <QToolButton>

using namespace tavolin;

namespace {

constexpr int kFiles = 300;
const QString kPad(12, QLatin1Char(' '));

// Names that sort apart from their order and one with an ampersand, which a caption
// shows literally.
QStringList writeFiles(const QTemporaryDir& dir, int count, const QString& stem) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString name = stem + QString::number((i * 7919) % 1000) +
                             (i == 5 ? QStringLiteral("&more") : QString()) +
                             QStringLiteral(".txt");
        paths << writeFile(dir, name, "text " + QByteArray::number(i) + "\n");
    }
    return paths;
}

QString fileName(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

// The tab row as it is painted.
QImage tabRow(TfMain& w) {
    return w.tabStrip->tabBar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether an area holds anything darker than its lightest shade.
bool hasInk(const QImage& image, const QRect& area) {
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            light = std::max(light, qGray(image.pixel(x, y)));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (light - qGray(image.pixel(x, y)) > 40)
                return true;
    return false;
}

// The part of the tab row that is not under the scroll buttons.
QRect tabArea(QTabBar* bar) {
    QRect area = bar->rect();
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible())
            area.setRight(std::min(area.right(), b->x() - 1));
    return area;
}

} // namespace

class TestManyTabs : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void commandLineOpensEveryFileInOrder() {
        const QStringList files = writeFiles(dir, kFiles, QStringLiteral("cmd"));
        WindowFixture f(files);
        QCOMPARE(f.tabs(), kFiles);
        for (int i = 0; i < kFiles; ++i) {
            QCOMPARE(f.w().EditorAt(i)->FilePath, files[i]);
            QCOMPARE(f.w().tabCaption(i), QLatin1Char(' ') + fileName(files[i]) + kPad);
            QCOMPARE(f.w().EditorAt(i)->GetText(), QStringLiteral("text %1\n").arg(i));
        }
        QCOMPARE(f.w().tabStrip->currentIndex(), kFiles - 1);
        QCOMPARE(f.w().windowTitle(), kTitlePrefix + files.last() + kTitleSuffix);
    }

    void handOffAddsNewFilesAfterTheOpenOnes() {
        const QStringList first = writeFiles(dir, 150, QStringLiteral("hand"));
        const QStringList second = writeFiles(dir, 150, QStringLiteral("more"));
        WindowFixture f(first);
        // A later start names files already open and new ones, mixed: the open ones are
        // activated, the new ones come after the open ones in the order named.
        QStringList mixed;
        for (int i = 0; i < 150; ++i)
            mixed << second[i] << first[(i * 13) % 150];
        f.w().otherInstanceStarted(mixed);
        QCOMPARE(f.tabs(), 300);
        for (int i = 0; i < 150; ++i) {
            QCOMPARE(f.w().EditorAt(i)->FilePath, first[i]);
            QCOMPARE(f.w().EditorAt(150 + i)->FilePath, second[i]);
            QCOMPARE(f.w().tabCaption(150 + i), QLatin1Char(' ') + fileName(second[i]) + kPad);
        }
        // The last path named was an open file: its tab is the active one.
        QCOMPARE(f.w().tabStrip->currentIndex(), (149 * 13) % 150);
    }

    void journalRestoresManyUnsavedTabsInOrder() {
        const QString folder = dir.path() + QStringLiteral("/journal");
        const QStringList files = writeFiles(dir, 100, QStringLiteral("jour"));
        const auto started = [&](const QStringList& args) {
            auto window = std::make_unique<TfMain>(args);
            window->setDialogs(std::make_unique<ScriptedDialogs>());
            window->enableRecovery(folder.toStdString());
            return window;
        };
        {
            auto a = started(files);
            QSignalSpy up(a.get(), &TfMain::startedUp);
            a->show();
            QVERIFY(up.wait(60000));
            for (int i = 0; i < 130; ++i) {
                if (i >= 100)
                    a->newDocumentClicked(); // Untitled 1 to 30
                a->tabStrip->setCurrentIndex(i);
                QTest::keyClicks(a->EditorAt(i), QStringLiteral("changed "));
            }
            a->recorder()->Flush();
        } // ends as a kill would: no close, no questions
        auto b = started({});
        QSignalSpy finished(b.get(), &TfMain::recoveryFinished);
        b->show();
        QVERIFY(finished.wait(60000));
        QCOMPARE(b->tabStrip->count(), 130);
        for (int i = 0; i < 130; ++i) {
            const std::string text(b->EditorAt(i)->TextBytes());
            if (i < 100) {
                QCOMPARE(b->EditorAt(i)->FilePath, files[i]);
                QCOMPARE(b->tabCaption(i), QLatin1Char('*') + fileName(files[i]) + kPad);
                QCOMPARE(text, "changed text " + std::to_string(i) + "\n");
            } else {
                QVERIFY(b->EditorAt(i)->FilePath.isEmpty());
                QCOMPARE(b->tabCaption(i), QStringLiteral("*Untitled %1").arg(i - 99) + kPad);
                QCOMPARE(text, std::string("changed "));
            }
        }
    }

    void tabRowShowsTheTabsInViewWhereverItIsScrolled() {
        const QStringList files = writeFiles(dir, kFiles, QStringLiteral("row"));
        WindowFixture f(files);
        QTabBar* bar = f.w().tabStrip->tabBar();
        for (const int active : {kFiles - 1, kFiles / 2, 0, 1}) {
            f.w().tabStrip->setCurrentIndex(active);
            const QImage row = tabRow(f.w());
            const QRect area = tabArea(bar);
            int shown = 0;
            for (int i = 0; i < kFiles; ++i) {
                const QRect glyph = f.w().tabStrip->closeGlyphRect(i);
                if (!area.contains(glyph))
                    continue;
                ++shown;
                QVERIFY2(hasInk(row, glyph), qPrintable(QStringLiteral("glyph of tab %1").arg(i)));
                // The caption band, between the document image and the glyph.
                const QRect r = bar->tabRect(i);
                const QRect band(QPoint(r.left() + 26, r.top() + 6),
                                 QPoint(r.right() - 24, r.bottom() - 6));
                QVERIFY2(hasInk(row, band), qPrintable(QStringLiteral("caption of tab %1").arg(i)));
            }
            QVERIFY(shown >= 3);
            QVERIFY(area.contains(f.w().tabStrip->closeGlyphRect(active)));
        }
    }
};

QTEST_MAIN(TestManyTabs)
#include "tst_manytabs.moc"
