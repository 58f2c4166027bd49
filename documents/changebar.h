// FileChangeBar: the bar inside a document's tab that says another program changed,
// deleted or moved its file. Not a modal box: the user goes on working and answers
// when it suits. Its buttons take Alt+R and Alt+K; a screen reader reads it as an
// alert when it appears.
#pragma once

#include <QFrame>
#include <optional>

class QLabel;
class QPushButton;

namespace tavolin {

class FileChangeBar : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Changed, Gone };

    explicit FileChangeBar(QWidget* parent = nullptr);
    // "NAME was changed by another program." with "Reload" and "Keep mine".
    void ShowChanged(const QString& name);
    // "NAME was deleted or moved by another program."
    void ShowGone(const QString& name);
    void Dismiss();
    // What the bar says now; none while it is hidden.
    std::optional<Kind> Showing() const;
    QString Message() const;
    QPushButton* ReloadButton() const { return reload_; }
    QPushButton* KeepButton() const { return keep_; }

    // The document had no unsaved changes when its file went away, and has had no
    // edit since: the file's return makes it clean again.
    bool textWasSaved = false;

signals:
    void reloadRequested();
    void keepRequested();

private:
    void present(Kind kind, const QString& message);
    QLabel* label_ = nullptr;
    QPushButton* reload_ = nullptr;
    QPushButton* keep_ = nullptr;
    std::optional<Kind> kind_;
};

} // namespace tavolin
