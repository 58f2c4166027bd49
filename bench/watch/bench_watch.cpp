// Latency of a change by another program: from the write to the file of an open,
// clean tab until the tab shows the new text. The real window, the real kernel
// events, a fresh window per size; the writes are spaced past the once-a-second limit
// so that each one is looked at on its own.
#include "app/mainwindow.h"
#include "documents/filewatch.h"
#include "documents/vlsynedit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

using namespace tavolin;

void WriteBytes(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | mode);
    f.write(bytes);
}

// Arguments: the file's size in bytes.
void BM_ExternalWriteToReloadedTab(benchmark::State& state) {
    const auto size = static_cast<qsizetype>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watched.txt"));
    QByteArray line = "a line of some fifty bytes of plain text, more or l\n";
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() + line.size() <= size)
        bytes += line;
    WriteBytes(path, bytes, QIODevice::Truncate);

    TfMain window({path});
    QSignalSpy started(&window, &TfMain::startedUp);
    window.show();
    if (started.isEmpty())
        started.wait(60000);
    VLSynEdit* ed = window.ActiveEditor();
    int round = 0;
    for (auto _ : state) {
        QTest::qWait(1100); // past the rate limit of the last look
        const QByteArray tail = "appended " + QByteArray::number(++round) + "\n";
        const qint64 expected = ed->TextBytes().size() + tail.size();
        QElapsedTimer t;
        t.start();
        WriteBytes(path, tail, QIODevice::Append);
        while (static_cast<qint64>(ed->TextBytes().size()) != expected && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        if (static_cast<qint64>(ed->TextBytes().size()) != expected)
            state.SkipWithError("the tab did not reload");
    }
}

BENCHMARK(BM_ExternalWriteToReloadedTab)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(100 << 20)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace
