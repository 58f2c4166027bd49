// TfMain: Tavolin's main window. It owns the ribbon, the document tabs, the status
// line, the documents' registries and the timers that finish deferred work.
// Handlers stay thin; the rules they apply live in small functions beside them.
#pragma once

#include "codec/textfile.h"
#include "commands/lines.h"
#include "commands/transforms.h"
#include "documents/dialogs.h"
#include "documents/docmodel.h"
#include "options/editoroptions.h"
#include "search/find.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QFrame;

namespace tavolin {

class Ribbon;
class RibbonButton;
class StatusLine;
class TabStrip;
class VLSynEdit;
class TfAbout;
class TfOptions;
class HandOffQueue;
class HandOffRequest;
class TfFind;
class TATEditorFinder;
class EditorAdapter;
struct TextPoint;
class TfInsert;
class ClipboardWatch;
class FileWatch;
class FileChangeBar;
struct FileLook;
class PrintCommands;
namespace journal {
class Recorder;
class Recovery;
struct FoundDocument;
} // namespace journal

inline const QString kAppTitle = QStringLiteral("Tavolin v1.1");
inline const QString kTitlePrefix = QStringLiteral("Tavolin v1.1 - [ ");
inline const QString kTitleSuffix = QStringLiteral(" ]");

// The message of a failure that reached the window, in the words it carries.
QString ErrorText(const std::exception_ptr& error);

class TfMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfMain(QStringList arguments, QWidget* parent = nullptr);
    ~TfMain() override;

    // Replaces the dialogs the window asks through (tests supply answers here).
    void setDialogs(std::unique_ptr<Dialogs> dialogs);
    Dialogs& dialogs() { return *dialogs_; }

    // --- Documents ---------------------------------------------------------------
    QList<VLSynEdit*> Editors;
    QStringList PageNames;
    VLSynEdit* ActiveEditor() const;
    VLSynEdit* EditorAt(int tabIndex) const;
    int DocumentCount() const;
    TabStrip* tabStrip = nullptr;

    // Inputs of the new-document core.
    QString NewTabTitle;
    QString NewTabPath;
    QString NewPageName;
    VLSynEdit* NewEditor = nullptr;
    bool NewDocReady = false;
    int UntitledCount = 0;
    QString CaptionPad;

    // Flags consumed by the timers.
    bool RefocusPending = false;
    bool SkipNextShow = false;
    bool TabChangePending = false;
    bool StatusDirty = false;
    bool SearchFoundFlag = false;

    // Figures last put into the status line.
    qint64 StatusLength = 0;
    qint64 StatusSelected = 0;

    UserEditorOptions userOptions;

    // --- Commands (also called by tests) ----------------------------------------
    void newDocumentClicked(); // New
    void btnNewClick();        // the new-document core
    void ChangeEvent(VLSynEdit* editor);
    void tabSwitched(); // the tab switch
    void UpdateSaveAllButton();
    void UpdateStatus();
    void UpdateTitle();
    void changeTabTimer();
    void changeStatusTimer();
    void refocusTimerTick();
    bool ConfirmCloseUnsaved();
    void NudgeCaret();
    void SendTouchKeys();
    void hideTabsActExecute();
    void selectAllClicked();     // Select all
    void copyClicked();          // Copy
    void cutClicked();           // Cut
    void pasteClicked();         // Paste
    void shortcutsListClicked(); // Shortcuts list
    void aboutClicked();         // About
    void zoomTo(int percent);    // "100%" and "250%"
    void zoomBy(int steps);      // Ctrl+= and Ctrl+-: as many notches of the wheel
    void ChangeZoom(VLSynEdit* editor);
    void CaretMoved(VLSynEdit* editor);

    // File commands.
    void OpenOrActivate(const QString& path);
    void openFiles();       // Open
    void saveFileClicked(); // Save file
    // Saves the active document (through the save dialog when it has no file, or for
    // Save as); `then` gets whether it was saved, once a long save is done.
    void btnSaveClick(bool saveAs, std::function<void(bool saved)> then = {});
    void SaveAsDialog(bool saveAs, std::function<void(bool saved)> then = {});
    void saveAllClicked(); // Save all
    void CloseDocument(const QString& pageName);
    void closeCurDocActExecute();
    void closeOthersClicked(); // Close others
    void copyPathClicked();    // Copy path
    void openFolderClicked();  // Open folder
    void nextTabActExecute();
    void prevTabActExecute();
    void tabDropped(int from, int to);

    // Recent files.
    void AddRecentFile(const QString& path);
    void MoveRecentToTop(const QString& path);
    void mnItemClick(const QString& path);
    QStringList RecentFiles() const;
    void FormDropFiles(const QStringList& paths);
    void MessageReceiver(const QString& path, const QByteArray& activationToken = {});

    // Encodings.
    void MenuEncClicks(const QString& name);
    void ChangeEncoding(const QString& name);
    void lblEncClick();

    // --- Search (mainwindow_search.cpp) --------------------------------------------
    TfFind* fFind = nullptr;
    std::unique_ptr<TATEditorFinder> Finder; // created at the first show
    void showFindWindow(bool replaceMode);   // open the find window
    void btnFindClick(bool upward);          // ⋁ and ⋀
    void btnReplaceClick();
    void btnReplaceAllClick();
    void btnCountClick();
    void findNextExecute(bool upward = false);
    void goToLineClicked(); // go to line
    void FinderFound(TATEditorFinder* sender, TextPoint start, TextPoint end);
    void FinderUpdateEditor(bool updateWrap);

    // --- Text commands (mainwindow_commands.cpp) -----------------------------------
    // Runs a command of the "Text", "Bullets" and "Remove" menus, or "Clean document",
    // on the active document as one undo step, asking first where the command asks;
    // false when it changed nothing (cancelled, refused, or nothing to change). On a
    // large text it runs as long work: true then means it started.
    bool RunTextCommand(TextCommand command);
    void cleanDocumentClicked(); // "Clean document" and Ctrl+Alt+N
    void repeatTextClicked();    // "Repeat text": opens the insert window
    void insertRepeatedText();   // the insert window's Insert button
    TfInsert* fInsert = nullptr;

    // --- Line tools and line endings (mainwindow_lines.cpp) -------------------------
    // Runs a command of the "Lines" menu on the active document as one undo step;
    // false when it changed nothing (cancelled, failed, or nothing to change).
    bool RunLineTool(LineCommand command);
    // Turns every line ending of the active document into `end` as one undo step and
    // makes it the ending new lines get; false when the text did not change.
    bool ConvertLineEndsTo(TATLineEnds end);
    // Shows the active document's line-ending style in the status line.
    void UpdateLineEndLabel();
    LineSortOptions lineSortOptions; // "Ignore case" and "Locale order", for the run
    QMenu* mnLines = nullptr;
    QMenu* mnuLineEnd = nullptr;
    QLabel* lblLineEnd = nullptr;

    // --- Widgets, for the handlers and for tests ----------------------------------
    Ribbon* ribbonBar = nullptr;
    // The status line; other parts put their fields in it with addField.
    StatusLine* statusLine = nullptr;
    QFrame* statusPanel = nullptr; // the same widget
    QLabel* statusLabel = nullptr;
    QLabel* lblEnc = nullptr;
    QProgressBar* progressBar = nullptr;
    QMenu* mnuEnc = nullptr;
    QMenu* mnOpen = nullptr;
    QMenu* clean = nullptr;
    QMenu* mnCase = nullptr;
    QMenu* mnBullets = nullptr;
    QMenu* mnRemove = nullptr;
    QTimer* refocusTimer = nullptr;
    QTimer* changeTab = nullptr;
    QTimer* changeStatus = nullptr;
    ClipboardWatch* clipboard = nullptr; // what Paste's state follows
    RibbonButton* button(const QString& objectName) const;
    QAction* action(const QString& objectName) const;
    QString statusText() const;
    QString encodingLabel() const;
    // The caption of the tab at a position.
    QString tabCaption(int index) const;
    // Whether the program asked to end (the last tab was closed).
    bool endRequested() const { return endRequested_; }

    // --- Options, zoom and later starts (mainwindow_options.cpp, mainwindow_recent.cpp)
    TfOptions* fOptions = nullptr;
    void optionsClicked();    // "Options"
    void customZoomClicked(); // "Custom" zoom
    // Gives the window the stay-on-top style or the normal one; a change re-shows it.
    void applyAlwaysOnTop(bool onTop);
    // A later start's request waits until the window is free, then runs
    // otherInstanceStarted.
    void queueHandOff(const HandOffRequest& request);
    void queueOtherInstance(const QStringList& paths); // a request made here
    // No paths: brings the window to the front; otherwise each path as MessageReceiver.
    void otherInstanceStarted(const QStringList& paths, const QByteArray& activationToken = {});
    bool readyForOtherInstance() const;
    int pendingOtherInstances() const;

    // --- Recovery journal (mainwindow_journal.cpp) -----------------------------------
    // Journals every unsaved document in the folder, and lets the first show restore
    // what runs that did not end normally left there. Call before the first show.
    // Without it the window journals nothing. Throws FileError when the folder cannot
    // be used.
    void enableRecovery(const std::string& folder);
    journal::Recorder* recorder() const { return recorder_.get(); }
    // The session ends (logout, a termination signal): the journal is written and
    // kept, and the program ends without a question.
    void endSession();
    // The session manager asks for the work to be kept: the journal is written; until
    // the user acts again, closing asks nothing and keeps it.
    void commitSession();

    // --- Changes by other programs (mainwindow_watch.cpp) ----------------------------
    FileWatch* fileWatch() const { return fileWatch_; }
    // The bar in a document's tab that tells of its file's change (nullptr: none yet).
    FileChangeBar* changeBar(VLSynEdit* editor) const;
    void reloadChangedFile(VLSynEdit* editor); // the bar's "Reload"
    void keepMine(VLSynEdit* editor);          // the bar's "Keep mine"

signals:
    // The journal of runs that did not end normally has been restored and cleared.
    void recoveryFinished();
    void documentCreated(tavolin::VLSynEdit* editor);
    // The first show's start-up work (documents for the command line) has finished.
    void startedUp();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildLayout();
    void buildRibbon();
    void buildActions();
    void buildTextCommands();
    void buildLineTools();
    void buildEncodingMenu();
    void AddEncodingItem(const QString& group, const QString& caption, const QString& name);
    void createFirstDocument();
    void setupNewEditor(VLSynEdit* editor, QWidget* sheet);
    void bindEditor(VLSynEdit* editor);
    void removeDocument(int index);
    void endProgram();
    void setCaption(int index, const QString& caption);
    void markSaved(VLSynEdit* editor, int index);
    // Saves to the path; `expected` as VLSynEdit::SaveFile. `then` gets false (after
    // the user was shown why) when the save failed.
    void saveTo(VLSynEdit* editor, const QString& path, const std::optional<FileStamp>& expected,
                std::function<void(bool saved)> then);
    void saveAllFrom(int index, int count);
    int tabOfEditor(VLSynEdit* editor) const;
    void afterClose(); // the window's state after a tab closed
    void showError(const QString& caption, const QString& text);
    void setEnabledByName(const QString& name, bool on);
    bool isEnabledByName(const QString& name) const;
    void showProgress(int percent);
    int indexOfEditor(VLSynEdit* editor) const;
    void activateTab(int index);
    // Activates every tab showing exactly this path; false when none does.
    bool activateOpenPath(const QString& path);
    void openInNewTab(const QString& path);
    void rebuildRecentMenu();
    // Search.
    void buildSearch();
    // "Print" (app/mainwindow_print.cpp).
    void buildPrinting();
    QString printTitle() const;
    void createFinder();
    VLSynEdit* pointFinderAtActiveEditor();
    void transferFindOptions();
    bool findFieldsReady();
    bool prepareFromEdge();
    bool prepareReplace();
    void showNothingFound();
    bool runFinder(const QString& caption, const std::function<void()>& fn);
    std::unique_ptr<EditorAdapter> finderAdapter_;
    QPointer<VLSynEdit> lastSearchEditor_;
    // Search messages open above the find window while it shows.
    QWidget* searchMessageParent();
    void showSearchError(const QString& caption, const std::exception& e);
    // The scope "All open documents" (mainwindow_searchall.cpp).
    void findInAllDocuments(bool upward);
    void countAllDocuments();
    // Points the search engine at each document in tab order and calls fn with it.
    void forEachDocumentInFinder(const std::function<void(VLSynEdit*)>& fn);
    void replaceAllDocuments();
    // The last Replace: the next one with the same texts and options goes on after it.
    std::optional<FindSettings> lastReplaceSettings_;
    QPointer<VLSynEdit> lastReplaceEditor_;

    // Saving over a file: asks first when another program changed it since this
    // document last read or wrote it; true to go on. `expected` is then the file the
    // save must still find there: the one last read or written, or the one the user
    // agreed to overwrite.
    bool confirmOverwriteChanged(VLSynEdit* editor, std::optional<FileStamp>& expected);

    QStringList arguments_;
    std::unique_ptr<Dialogs> dialogs_;
    TfAbout* about_ = nullptr;
    QHash<QString, QAction*> actions_;
    bool endRequested_ = false;
    bool programmaticTabChange_ = false;
    bool shown_ = false;
    RecentFilesList recent_;

    // Recovery.
    // Restores what runs that did not end normally left; `then` gets whether tabs came
    // back.
    void restoreJournal(std::function<void(bool restored)> then);
    bool restoreFound();
    void openStartupDocuments(bool restored);
    bool restoreDocument(const journal::FoundDocument& doc);
    void finishRecovery(std::vector<bool> restored, int count);
    void finishRewrites();
    void journalTouch();
    std::unique_ptr<journal::Recorder> recorder_;
    std::unique_ptr<journal::Recovery> recovery_;
    std::string journalFolder_;
    bool sessionEnding_ = false;

    // Changes by other programs.
    void setUpFileWatch();
    void trackFile(VLSynEdit* editor);
    void filesLooked(const QList<FileLook>& looks);
    void applyLook(VLSynEdit* editor, const FileLook& look);
    bool reloadInPlace(VLSynEdit* editor);
    void markFileGone(VLSynEdit* editor, FileChangeBar* bar);
    void markClean(VLSynEdit* editor);
    FileChangeBar* ensureChangeBar(VLSynEdit* editor);
    FileWatch* fileWatch_ = nullptr;
    PrintCommands* printing_ = nullptr;

    // Options and later starts.
    void setUpOptionsAndHandOff();
    HandOffQueue* handOff_ = nullptr;
    bool startupDone_ = false;
};

} // namespace tavolin
