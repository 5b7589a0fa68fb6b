// The right side of the panel: the highlighted entry in full (text, link, picture or
// files), a divider, and a footer with its counts or size, source and age.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <optional>

#include "core/Models.h"

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace vellumor {

class AppModel;

class PreviewPane final : public QWidget {
public:
    // Opens a link in the user's default handler.
    using OpenURL = std::function<void(const std::string&)>;

    PreviewPane(AppModel& model, OpenURL openURL, QWidget* parent = nullptr);

    // Rebuilds the pane when the highlighted entry or its content changed.
    void refresh();
    // The entry shown, none when nothing is highlighted.
    const std::optional<ClipItem>& shownItem() const { return shown_; }
    QWidget* content() const { return content_; }
    QWidget* metadata() const { return metadata_; }
    // The line above the entry that says how many rows are marked; hidden without marks.
    QLabel* marksLine() const { return marksLine_; }

    // The highlighted text or link entry as plain text in an editor, in place of its
    // preview; false for other entries. Not from within a key event of the pane's own
    // widgets: the preview they belong to goes.
    bool beginEdit();
    bool isEditing() const { return editor_ != nullptr; }
    // Saves the editor's text as the entry's new wording and ends editing; false, with the
    // reason shown, when it cannot be kept (over the copy limit).
    bool saveEdit();
    void cancelEdit();
    QPlainTextEdit* editor() const { return editor_; }
    // The notes under the editor: how to save, and that the formatting goes.
    QLabel* editNote() const { return editNote_; }

private:
    QWidget* makeContent(const ClipItem& item);
    QWidget* makeMetadata(const ClipItem& item);
    void refreshMarks();
    void rebuild();
    void discardBody();

    AppModel& model_;
    OpenURL openURL_;
    QVBoxLayout* layout_;
    QLabel* marksLine_ = nullptr;
    std::optional<ClipItem> shown_;
    QWidget* body_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* metadata_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* editNote_ = nullptr;
};

}  // namespace vellumor
