// The recovery journal in the window: turning it on, restoring at the first show, and
// the ends of a run (a normal end removes the journal, the end of a session keeps it).
#include "app/journalwarning.h"
#include "app/mainwindow.h"
#include "app/platform.h"
#include "app/ribbon.h"
#include "documents/docmodel.h"
#include "documents/filenames.h"
#include "documents/icons.h"
#include "documents/tabstrip.h"
#include "documents/vlsynedit.h"
#include "documents/worker.h"
#include "journal/recorder.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace tavolin {

namespace {

// The number of an untitled document's caption ("Untitled 7"), else 0.
std::uint32_t UntitledNumber(const QString& captionBase) {
    static const QString prefix = QStringLiteral("Untitled ");
    if (!captionBase.startsWith(prefix))
        return 0;
    bool ok = false;
    const uint n = captionBase.mid(prefix.size()).toUInt(&ok);
    return ok ? n : 0;
}

// Lets the window ask again once the user acts after the session manager's request.
class UserActs : public QObject {
public:
    UserActs(QObject* parent, bool& flag) : QObject(parent), flag_(flag) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) {
            flag_ = false;
            deleteLater();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool& flag_;
};

QString RestoredSentence(int count, const QString& setAside) {
    const QString docs = count == 1 ? QStringLiteral("1 unsaved document")
                                    : QString::number(count) + QStringLiteral(" unsaved documents");
    const QString from = QStringLiteral(" from a session that did not end normally");
    if (setAside.isEmpty())
        return QStringLiteral("Tavolin restored ") + docs + from + QLatin1Char('.');
    if (count == 0)
        return QStringLiteral("Tavolin could not restore the unsaved work") + from +
               QStringLiteral("; it was kept in ") + setAside + QLatin1Char('.');
    return QStringLiteral("Tavolin restored ") + docs + from +
           QStringLiteral("; what could not be restored was kept in ") + setAside +
           QLatin1Char('.');
}

} // namespace

void TfMain::enableRecovery(const std::string& folder) {
    journalFolder_ = folder;
    recorder_ = std::make_unique<journal::Recorder>(folder, [this] {
        std::vector<journal::TabDocument> tabs;
        for (int i = 0; i < tabStrip->count(); ++i)
            if (VLSynEdit* ed = EditorAt(i))
                tabs.push_back({ed, UntitledNumber(CaptionBase(tabCaption(i)))});
        return tabs;
    });
    // Unprotected work shows in a field of its own, just before the encoding link.
    auto* warning =
        new JournalWarning(DecodeFileName(QByteArray::fromStdString(folder)), statusPanel);
    if (auto* row = qobject_cast<QBoxLayout*>(statusPanel->layout())) {
        const int at = row->indexOf(lblEnc);
        row->insertWidget(at, warning);
        row->insertSpacing(at + 1, 12);
    }
    connect(recorder_.get(), &journal::Recorder::troubleChanged, warning,
            [this, warning] { warning->Show(recorder_->Trouble()); });
    warning->Show(recorder_->Trouble());
    for (VLSynEdit* ed : Editors)
        recorder_->Watch(ed);
}

void TfMain::journalTouch() {
    if (recorder_)
        recorder_->Touch();
}

bool TfMain::restoreJournal() {
    if (journalFolder_.empty())
        return false;
    // Reading what was left may take a while for large texts: the window keeps painting.
    RunInBackground(
        this,
        [this](const std::function<void(int)>&) {
            recovery_ = std::make_unique<journal::Recovery>(journalFolder_);
        },
        [](int) {});
    finishRewrites();
    const auto& docs = recovery_->Documents();
    if (docs.empty() && recovery_->Damaged().empty()) {
        recovery_->Finish({}); // runs that left nothing: their folders go
        recovery_.reset();
        return false;
    }
    // The designed tab sheet stays until a document has come back: when none does (no
    // memory for it, an unreadable file), the start goes on with it as the first
    // document.
    QWidget* designed = tabStrip->widget(0);
    std::vector<bool> restored;
    int count = 0;
    for (const journal::FoundDocument& doc : docs) {
        restored.push_back(restoreDocument(doc));
        count += restored.back() ? 1 : 0;
    }
    if (count > 0 && designed) {
        const QSignalBlocker block(tabStrip);
        const QScopedValueRollback guard(programmaticTabChange_, true);
        delete designed;
    }
    if (!recorder_ || !recorder_->Journaling()) {
        // Nothing journals the restored documents again: the old journal stays.
        recovery_.reset();
        finishRecovery({}, count);
    } else {
        // The old journal goes only if the restored tabs' new one was written whole.
        recorder_->WhenDurable([this, restored, count] {
            if (!recorder_->Journaling() || !recorder_->writer().Unprotected().empty())
                recovery_.reset(); // kept for the next start
            finishRecovery(restored, count);
        });
    }
    return count > 0;
}

bool TfMain::restoreDocument(const journal::FoundDocument& doc) {
    const journal::DocumentMeta& meta = *doc.parsed.meta;
    NewPageName = RandomName(15, PageNames);
    auto* sheet = new QWidget;
    sheet->setObjectName(NewPageName);
    auto* editor = new VLSynEdit(sheet);
    setupNewEditor(editor, sheet);
    editor->SetOptMarginRight(editor->width() + 1000);
    try {
        journal::RestoreInto(*editor, doc);
    } catch (const std::exception&) {
        delete sheet;
        return false;
    }
    const QString base = editor->FilePath.isEmpty()
                             ? QStringLiteral("Untitled ") + QString::number(meta.untitled)
                             : FileNamePart(editor->FilePath);
    if (editor->FilePath.isEmpty())
        UntitledCount = std::max<int>(UntitledCount, static_cast<int>(meta.untitled));
    Editors.append(editor);
    PageNames.append(NewPageName);
    setEnabledByName(QStringLiteral("closeOthersButton"), Editors.size() > 1);
    {
        const QScopedValueRollback guard(programmaticTabChange_, true);
        tabStrip->addTab(sheet, AppIcon(QStringLiteral("tab-document")), ChangedCaption(base));
        tabStrip->setCurrentIndex(tabStrip->count() - 1);
    }
    if (recorder_)
        recorder_->Adopt(editor, doc); // its journal goes on from the found one
    lblEnc->setText(EncodingLabel(editor->GetEncodingName()));
    UpdateStatus();
    UpdateTitle();
    UpdateSaveAllButton();
    emit documentCreated(editor);
    return true;
}

void TfMain::finishRewrites() {
    // Saves that were rewriting a file in place when the run ended: the old bytes go
    // back (or the new ones stay, when they were complete); a file changed since is
    // touched only when the user says so.
    for (const journal::InterruptedRewrite& r : recovery_->Rewrites()) {
        const QString name = DecodeFileName(QByteArray::fromStdString(r.target));
        if (!journal::RewriteTargetUnchanged(r)) {
            const auto answer = dialogs_->message(
                this, {kAppTitle,
                       QStringLiteral("Saving ") + name +
                           QStringLiteral(" was cut short, and the file has been changed since. ") +
                           (r.complete ? QStringLiteral("Remove the copy of its old content?")
                                       : QStringLiteral("Put its old content back?")),
                       QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No});
            if (answer != QMessageBox::Yes)
                continue;
        }
        QString text;
        try {
            journal::FinishRewrite(r);
            text = r.complete
                       ? QStringLiteral("Saving ") + name +
                             QStringLiteral(
                                 " was cut short after its new content was complete; it is kept.")
                       : QStringLiteral("Saving ") + name +
                             QStringLiteral(" was cut short; its old content was put back.");
        } catch (const std::exception& e) {
            text = QStringLiteral("Saving ") + name +
                   QStringLiteral(" was cut short, and its old content in ") +
                   QString::fromStdString(r.backup) + QStringLiteral(" could not be put back: ") +
                   QString::fromUtf8(e.what());
        }
        dialogs_->message(this, {kAppTitle, text, QMessageBox::Information, QMessageBox::Ok});
    }
}

void TfMain::finishRecovery(std::vector<bool> restored, int count) {
    QString setAside;
    if (recovery_) {
        setAside = QString::fromStdString(recovery_->Finish(restored));
        recovery_.reset();
    }
    dialogs_->message(this, {kAppTitle, RestoredSentence(count, setAside), QMessageBox::Information,
                             QMessageBox::Ok});
    emit recoveryFinished();
}

void TfMain::endSession() {
    sessionEnding_ = true;
    if (recorder_)
        recorder_->Flush();
    endRequested_ = true;
    close();
    QCoreApplication::exit(0);
}

void TfMain::commitSession() {
    if (recorder_)
        recorder_->Flush();
    if (!sessionEnding_) {
        sessionEnding_ = true;
        qApp->installEventFilter(new UserActs(this, sessionEnding_));
    }
}

} // namespace tavolin
