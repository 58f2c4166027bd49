// The search engine's table of cases on the real editor control (through its
// adapter), and replace all undone with the editor's own Ctrl+Z.
#include "../documents/editorfixture.h"
#include "documents/vlsynedit.h"
#include "findertable.h"
#include "regextable.h"
#include "search/editoradapter.h"

#include <QApplication>
#include <QTest>

namespace tavolin::test {

class EditorTestDocument : public TestDocument {
public:
    explicit EditorTestDocument(const std::string& bytes) {
        ed_.SetDefaultLineEnd(cEndUnix);
        SetBytes(ed_, QByteArray::fromStdString(bytes));
    }
    FinderEditor& Editor() override { return adapter_; }
    void SetCarets(const std::vector<FinderCaret>& carets) override {
        ed_.SetCaret(carets.front().pos, carets.front().selEnd);
        for (std::size_t i = 1; i < carets.size(); ++i) {
            const FinderCaret& c = carets[i];
            const int anchor = ed_.ByteOfPoint(c.selEnd.value_or(c.pos));
            ed_.SendScintilla(QsciScintillaBase::SCI_ADDSELECTION,
                              static_cast<unsigned long>(ed_.ByteOfPoint(c.pos)),
                              static_cast<long>(anchor));
        }
    }
    std::string Bytes() override { return test::Bytes(ed_).toStdString(); }
    void Undo() override { QTest::keyClick(&ed_, Qt::Key_Z, Qt::ControlModifier); }
    VLSynEdit& editor() { return ed_; }

private:
    VLSynEdit ed_;
    EditorAdapter adapter_{ed_};
};

// The literal and the regular expression cases.
std::vector<FinderCase> AllCases() {
    std::vector<FinderCase> all = FinderCases();
    for (FinderCase& c : RegexCases())
        all.push_back(std::move(c));
    return all;
}

class TestSearchEditor : public QObject {
    Q_OBJECT
private slots:
    void table_data() {
        QTest::addColumn<int>("index");
        const auto cases = AllCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
    void table() {
        QFETCH(int, index);
        const FinderCase c = AllCases()[static_cast<std::size_t>(index)];
        EditorTestDocument doc(c.doc);
        QCOMPARE(RunCase(c, doc), Expected(c));
    }

    // Many replacements with CR LF lines and non-ASCII text: one Ctrl+Z gives back the
    // very bytes; the document was reported changed once.
    void replaceAllUndoesInOneStep() {
        std::string bytes;
        for (int i = 0; i < 3000; ++i)
            bytes += "line " + std::to_string(i) + " caf\xC3\xA9 Caf\xC3\xA9\r\n";
        EditorTestDocument doc(bytes);
        QSignalSpy changes(&doc.editor(), &VLSynEdit::OnChange);
        doc.editor().SetCaret(TextPoint(3, 0));
        TATEditorFinder f;
        f.Editor = &doc.Editor();
        f.SetStrFind(QString::fromUtf8("CAF\xC3\x89"));
        f.SetStrReplacement(QStringLiteral("tea\nTEA"));
        QCOMPARE(f.ReplaceAll(), 6000);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(doc.editor().Caret(0).pos, TextPoint(3, 0));
        QCOMPARE(doc.editor().LineCount(), 3000 * 3 + 1);
        doc.Undo();
        QVERIFY(doc.Bytes() == bytes);
    }

    // A byte that is not UTF-8 is no letter: "f\u00ed" at a line's end (U+00ED) never
    // matches "f" and a stray byte ED there, in either case mode; "f\u00e9" matches
    // the letter itself.
    void aStrayByteMatchesNoLetter() {
        struct Row {
            const char* find;
            bool found;
        };
        for (const Row row : {Row{.find = "f\u00ed\nn", .found = false},
                              Row{.find = "f\u00e9\nn", .found = true}}) {
            for (const bool matchCase : {false, true}) {
                EditorTestDocument doc("caf\xED\nnext\ncaf\xC3\xA9\nnext\n");
                TATEditorFinder f;
                f.Editor = &doc.Editor();
                f.OptMatchCase = matchCase;
                f.SetStrFind(QString::fromUtf8(row.find));
                QCOMPARE(f.FindOrReplace(false, true).found, row.found);
                if (row.found)
                    QCOMPARE(doc.editor().Caret(0).pos, TextPoint(1, 3));
            }
        }
    }

    // A single replacement marks the document changed (its change event fires).
    void replaceRaisesTheChangeEvent() {
        EditorTestDocument doc("one two");
        QSignalSpy changes(&doc.editor(), &VLSynEdit::OnChange);
        TATEditorFinder f;
        f.Editor = &doc.Editor();
        f.SetStrFind(QStringLiteral("two"));
        f.SetStrReplacement(QStringLiteral("2"));
        QVERIFY(f.FindOrReplace(true, true).changed);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(doc.Bytes(), std::string("one 2"));
    }
};

} // namespace tavolin::test

QTEST_MAIN(tavolin::test::TestSearchEditor)
#include "tst_search_editor.moc"
