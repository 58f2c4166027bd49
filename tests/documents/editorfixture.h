// Helpers shared by the editor tests.
#pragma once

#include "documents/vlsynedit.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <Qsci/qsciscintillabase.h>

namespace tavolin::test {

using Sci = QsciScintillaBase;

inline long Send(const VLSynEdit& e, unsigned msg, unsigned long w = 0, long l = 0) {
    return e.SendScintilla(msg, w, l);
}

// The document's bytes as QScintilla holds them.
inline QByteArray Bytes(const VLSynEdit& e) {
    const long len = Send(e, Sci::SCI_GETLENGTH);
    const auto* p = reinterpret_cast<const char*>(Send(e, Sci::SCI_GETCHARACTERPOINTER));
    return QByteArray(p, static_cast<qsizetype>(len));
}

// Puts exact bytes into the editor (any line endings, any byte), with an empty undo
// history, and lets the notifications of that settle.
inline void SetBytes(VLSynEdit& e, const QByteArray& bytes) {
    Send(e, Sci::SCI_CLEARALL);
    e.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                    const_cast<char*>(bytes.constData()));
    Send(e, Sci::SCI_EMPTYUNDOBUFFER);
    Send(e, Sci::SCI_SETEMPTYSELECTION, 0);
    QCoreApplication::processEvents();
}

// Types text as key presses carrying it (any characters, not only those of a key).
inline void TypeText(QWidget& w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&w, &release);
    }
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The figures the status line shows must equal those of the text itself.
// The figures kept from change notifications agree with the text counted afresh.
inline void CheckLengths(const VLSynEdit& e) {
    QCOMPARE(e.TextLength(), e.GetText().size());
    QCOMPARE(e.SelectedLength(), e.SelectedText().size());
    LineEndCounts counted;
    const std::string_view t = e.TextBytes();
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
            ++counted.crlf, ++i;
        else if (t[i] == '\r')
            ++counted.cr;
        else if (t[i] == '\n')
            ++counted.lf;
    }
    QCOMPARE(e.LineEnds(), counted);
}

} // namespace tavolin::test

Q_DECLARE_METATYPE(tavolin::TATLineEnds)
Q_DECLARE_METATYPE(tavolin::TextPoint)
