// A main window under test: started, with scripted dialogs and its timers' work
// run on demand.
#pragma once

#include "app/mainwindow.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "scripteddialogs.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace tavolin {

// Owns the window. dialogs points at the ScriptedDialogs whose ownership passes to the window, so
// it stays valid only as long as window does.
struct WindowFixture {
    std::unique_ptr<TfMain> window;
    ScriptedDialogs* dialogs = nullptr;

    explicit WindowFixture(const QStringList& args = {}) {
        window = std::make_unique<TfMain>(args);
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        window->setDialogs(std::move(d));
        // The spy is connected before show, so a startedUp sent during show is caught. If none has
        // arrived, it waits up to 10 s and then goes on either way.
        QSignalSpy started(window.get(), &TfMain::startedUp);
        window->show();
        if (started.isEmpty())
            started.wait(10000);
    }
    TfMain& w() { return *window; }
    VLSynEdit* active() { return window->ActiveEditor(); }
    // Runs the work of the three timers once.
    void tick() {
        window->refocusTimerTick();
        window->changeTabTimer();
        window->changeStatusTimer();
    }
    // Types into the active editor and then runs the timers' work, so the status and tabs reflect
    // the typing at once.
    void type(const QString& text) {
        VLSynEdit* ed = active();
        QTest::keyClicks(ed, text);
        tick();
    }
    int tabs() const { return window->tabStrip->count(); }
    bool enabled(const char* button) { return window->button(QString::fromUtf8(button))->isEnabled(); }
};

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace tavolin
