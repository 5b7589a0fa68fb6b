/*
 * Builds the pane for the selected entry: a line about marked rows on top and, below it, a body
 * with the content, a divider and a footer. Model signals lead to refresh(), which compares the
 * selected entry with the copy in shown_ and calls rebuild() when they differ; a change of the
 * marks touches just the top line. rebuild() deletes the body and makes a new one, with the
 * content chosen by the entry's kind. Editing goes the same way: beginEdit() sets editor_ and
 * editNote_ first, and rebuild() then puts them where the preview would be. The body owns the
 * widgets in it, so their pointers must be cleared or replaced whenever it is deleted.
 */
#include "app/panel/PreviewPane.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/model/AppModel.h"
#include "app/panel/PanelWidgets.h"
#include "app/panel/RowText.h"
#include "app/platform/Applications.h"
#include "app/shared/PlainText.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"
#include "app/shared/ThumbnailCache.h"
#include "core/Classifier.h"
#include "core/Formatting.h"
#include "core/SeveralEntries.h"
#include "core/Hotkey.h"

namespace vellumor {

namespace {

// Expects UTF-8. The length is passed along because a string_view need not end in a null
// character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A text that is read, selected and scrolled through, never edited; wrapped to the width.
void makeSelectableReading(QTextEdit& view) {
    // Must come before the interaction flags: setReadOnly() sets flags of its own and would drop
    // the selection by keyboard.
    view.setReadOnly(true);
    view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view.setFrameShape(QFrame::NoFrame);
    // A click gives the view focus, so that its selection can be extended and copied by keyboard;
    // the Tab key passes it by.
    view.setFocusPolicy(Qt::ClickFocus);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The text, selectable, at 12.5 with 2 of extra line spacing, 14 from every edge.
class TextPreviewView final : public QTextEdit {
public:
    TextPreviewView(const std::string& text, QWidget* parent) : QTextEdit(parent) {
        setObjectName(QStringLiteral("textPreview"));
        makeSelectableReading(*this);
        // The background has to be given up in three places, the widget, its viewport and the
        // style sheet, for the panel behind to show through.
        setAttribute(Qt::WA_TranslucentBackground);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }") +
                      Style::thinScrollBarStyleSheet());
        setFont(Style::font(12.5));
        document()->setDocumentMargin(14);
        // Set as plain text, so markup in a copied text appears as its characters and is not
        // interpreted.
        setPlainText(QString::fromStdString(PreviewText::shown(text)));
        // Line spacing belongs to the blocks of the document, so it is merged in after the text is
        // set. This cursor is separate from the view's own, so selecting everything with it shows
        // no selection.
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(format);
        moveCursor(QTextCursor::Start);
    }
};

// The 44-point tile with the link symbol.
class LinkTile final : public QWidget {
public:
    explicit LinkTile(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Style::withAlpha(Style::blue(), 0.12));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        // Centred: a symbol of 19 in a tile of 44 leaves 25, which is 12.5 on each side.
        Symbols::paint(painter, "link", QRectF(12.5, 12.5, 19, 19), Style::blue());
    }
};

// Stacks tile, host, full link and, where it can be opened, a button. The entry is needed only
// while the widgets are made; the button keeps its own copies of what it uses.
QWidget* linkPreview(const ClipItem& item, const AppModel& model, const PreviewPane::OpenURL& openURL,
                     QWidget* parent) {
    const std::string link = PreviewText::link(item);
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("linkPreview"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(new LinkTile(view));

    // At most two lines: a text that is not a link with a host is shown whole below.
    auto* host = new MiddleCutLabel(2, view);
    host->setObjectName(QStringLiteral("linkHost"));
    host->setFont(Style::font(Style::title3Size, QFont::DemiBold));
    host->setFullText(QString::fromStdString(LinkDetector::displayHost(link).value_or(link)));
    layout->addWidget(host);

    auto* whole = new MiddleCutLabel(6, view);
    whole->setObjectName(QStringLiteral("linkText"));
    whole->setFont(Style::font(12));
    setTextColor(whole, Style::secondary(view->palette()));
    // The full link can be selected with the mouse, so a part of it can be copied; the host line
    // above is for reading only.
    whole->setTextInteractionFlags(Qt::TextSelectableByMouse);
    whole->setFullText(QString::fromStdString(link));
    layout->addWidget(whole);

    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    // A scheme is asked for as well, because a text such as "example.com/a" is a valid relative
    // URL but names no way to open it. Such a text is shown without a button.
    if (url.isValid() && !url.scheme().isEmpty()) {
        layout->addSpacing(2);
        auto* open = new QPushButton(Symbols::icon("arrow.up.forward.square", Style::primary(view->palette()), 12),
                                     q(model.strings()[S::openLink]), view);
        open->setObjectName(QStringLiteral("openLink"));
        open->setFont(Style::font(11));
        // Clicking the button leaves the keyboard focus where it was.
        open->setFocusPolicy(Qt::NoFocus);
        open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The callback and the link are captured by value, since the entry passed in is replaced
        // when the pane is rebuilt. With the view as context, the connection ends when the view
        // goes.
        QObject::connect(open, &QPushButton::clicked, view, [openURL, link] {
            if (openURL) openURL(link);
        });
        layout->addWidget(open, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    return view;
}

// The picture fitted into the space with rounded corners and a soft shadow, or the photo
// symbol when there is none.
class ImagePreviewView final : public QWidget {
public:
    // The picture is fetched once, here; painting works from image_ alone. When the engine names
    // no file or the cache gives no image, image_ stays empty and the placeholder is painted.
    ImagePreviewView(const ClipItem& item, AppModel& model, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("imagePreview"));
        if (const auto file = model.engine().previewURL(item))
            image_ = ThumbnailCache::shared().image(QString::fromStdString(file->string()));
        // The name for screen readers is given only when there really is a picture to announce.
        if (image_) setAccessibleName(q(model.strings()[S::kindImage]));
    }
    bool hasImage() const { return image_.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
        if (!image_) {
            const double side = 30;
            Symbols::paint(painter, "photo",
                           QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side),
                           Style::tertiary(palette()));
            return;
        }
        QSizeF size = QSizeF(image_->size()) / image_->devicePixelRatio();
        // Fits the picture by its proportions: 800 by 400 in an area of 300 by 300 becomes 300 by
        // 150. A picture smaller than the area is enlarged in the same way.
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                            size.width(), size.height());
        // Black at 0.12, blurred by 3, one point down: a few widening outlines.
        painter.setPen(Qt::NoPen);
        // Each outline has an alpha of 10 (255 * 0.12 / 3 is 10.2, cut to a whole number). All
        // three overlap next to the picture and only the widest reaches 3 out, so the shadow thins
        // towards its edge. The radius grows with the step, from 7 to 9, to keep the corners
        // parallel.
        for (int step = 3; step >= 1; --step) {
            painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.12 / 3)));
            painter.drawRoundedRect(target.translated(0, 1).adjusted(-step, -step, step, step), 6 + step, 6 + step);
        }
        QPainterPath outline;
        outline.addRoundedRect(target, 6, 6);
        // The clip is set after the shadow is drawn; set earlier, it would cut away the part of
        // the shadow outside the picture.
        painter.setClipPath(outline);
        painter.drawImage(target, *image_);
    }

private:
    std::optional<QImage> image_;
};

// The words read in a picture: shown as written, selectable, as high as they need up to
// a few lines, and scrolling beyond them so the picture keeps most of the pane.
class RecognizedTextView final : public QTextEdit {
public:
    // The upper limit for the height in resizeEvent(), and the height the view starts with until
    // its text has been laid out for a real width.
    static constexpr int maxHeight = 112;

    RecognizedTextView(const std::string& text, const Strings& strings, QWidget* parent) : QTextEdit(parent) {
        setObjectName(QStringLiteral("recognizedText"));
        setAccessibleName(q(strings[S::recognizedTextA11y]));
        makeSelectableReading(*this);
        setAcceptRichText(false);
        // Fixed in height, so that the layout gives spare room to the picture and not to the text.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QColor fill = Style::withAlpha(Style::primary(palette()), 0.05);
        setStyleSheet(QStringLiteral("QTextEdit { background: rgba(%1,%2,%3,%4); border: none; border-radius: 6px; }")
                          .arg(fill.red())
                          .arg(fill.green())
                          .arg(fill.blue())
                          .arg(fill.alphaF()) +
                      Style::thinScrollBarStyleSheet());
        viewport()->setAutoFillBackground(false);
        setFont(Style::font(12));
        document()->setDocumentMargin(8);
        setPlainText(QString::fromStdString(text));
        moveCursor(QTextCursor::Start);
        setFixedHeight(maxHeight);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        // The document is laid out for the new width by now; a change of height alone
        // leaves it as it is, so this settles at once.
        const int wanted = std::min(maxHeight, static_cast<int>(std::ceil(document()->size().height())));
        // A document 56.2 high gives a height of 57; one of 300 gives 112 and is scrolled. Setting
        // the height brings another resize event, which finds wanted equal to height() and stops
        // there.
        if (wanted != height()) setFixedHeight(wanted);
    }
};

// A picture with the words read in it below: the text and a button that copies it.
QWidget* imageWithTextPreview(const ClipItem& item, const std::string& words, AppModel& model, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("imageWithText"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives the picture all the height that the text and the button do not take.
    layout->addWidget(new ImagePreviewView(item, model, view), 1);

    auto* below = new QVBoxLayout;
    below->setContentsMargins(16, 0, 16, 12);
    below->setSpacing(8);
    below->addWidget(new RecognizedTextView(words, model.strings(), view));
    auto* copy = new QPushButton(Symbols::icon("doc.on.doc", Style::primary(view->palette()), 12),
                                 q(model.strings()[S::copyRecognizedText]), view);
    copy->setObjectName(QStringLiteral("copyRecognizedText"));
    copy->setFont(Style::font(11));
    copy->setFocusPolicy(Qt::NoFocus);
    copy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Ctrl+C copies the entry itself; with Shift, the words read in it.
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Read back from the shortcut, so the tool tip follows if the keys are changed.
    copy->setToolTip(copy->shortcut().toString(QKeySequence::NativeText));
    // The copy becomes a new entry, which rebuilds this pane: it is made once the click is over.
    QObject::connect(copy, &QPushButton::clicked, view, [&model, id = item.id] {
        QMetaObject::invokeMethod(&model, [&model, id] { model.copyRecognizedText(id); }, Qt::QueuedConnection);
    });
    below->addWidget(copy, 0, Qt::AlignLeft);
    layout->addLayout(below);
    return view;
}

// Makes one row per path, with icon, name and folder, up to PreviewText::maxFileRows, and a line
// for the rest. A file that no longer exists keeps its row, with a dimmed icon and a note in place
// of the folder.
QWidget* filePreview(const ClipItem& item, const Strings& strings, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("filePreview"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, so long names are cut in the middle and do not
    // need sideways scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    // The style sheet below finds the list by this name; the two must stay the same. The other
    // name in it, qt_scrollarea_viewport, is the one Qt gives the viewport.
    list->setObjectName(QStringLiteral("fileList"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#fileList "
                                         "{ background: transparent; border: none; }") +
                          Style::thinScrollBarStyleSheet());
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    const QString home = QDir::homePath();
    const std::size_t shown = std::min(item.filePaths.size(), PreviewText::maxFileRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const QString path = QString::fromStdString(item.filePaths[i]);
        const bool exists = QFileInfo::exists(path);  // asked each time, never cached
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("fileRow"));
        row->setProperty("missing", !exists);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);

        QImage icon = ThumbnailCache::shared().icon(path, 36);
        if (!exists) {
            // The dimmed copy is painted pixel for pixel while its ratio is still 1, and takes
            // over the icon's ratio afterwards. With a ratio of 2 set first, dimmed.rect() would
            // count as logical units and the icon would be drawn twice too large.
            QImage dimmed(icon.size(), QImage::Format_ARGB32_Premultiplied);
            dimmed.fill(Qt::transparent);
            QPainter painter(&dimmed);
            painter.setOpacity(0.4);
            painter.drawImage(dimmed.rect(), icon, icon.rect());
            // Painting has to end before the image is changed and handed on below.
            painter.end();
            dimmed.setDevicePixelRatio(icon.devicePixelRatio());
            icon = dimmed;
        }
        auto* iconLabel = new QLabel(row);
        iconLabel->setFixedSize(36, 36);
        // Fits the icon into the 36 by 36 label whatever size the cache returns.
        iconLabel->setScaledContents(true);
        iconLabel->setPixmap(QPixmap::fromImage(icon));
        rowLayout->addWidget(iconLabel);

        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* name = new ElidedLabel(Qt::ElideMiddle, row);
        name->setObjectName(QStringLiteral("fileName"));
        name->setFont(Style::font(13, QFont::Medium));
        name->setText(QString::fromStdString(RowText::fileName(item.filePaths[i])));
        auto* where = new ElidedLabel(Qt::ElideMiddle, row);
        where->setObjectName(QStringLiteral("fileFolder"));
        where->setFont(Style::font(11));
        where->setColor(Style::secondary(row->palette()));
        where->setText(exists ? QString::fromStdString(PreviewText::folder(item.filePaths[i], home.toStdString()))
                              : q(strings[S::fileMissing]));
        lines->addWidget(name);
        lines->addWidget(where);
        rowLayout->addLayout(lines, 1);
        layout->addWidget(row);
    }
    // Gets the number of all paths, not of the rows made, and gives none when the list is not
    // longer than the preview shows.
    if (const auto more = PreviewText::moreFiles(item.filePaths.size())) {
        auto* label = new QLabel(QString::fromStdString(*more), list);
        label->setObjectName(QStringLiteral("moreFiles"));
        label->setFont(Style::font(Style::calloutSize));
        setTextColor(label, Style::secondary(list->palette()));
        layout->addWidget(label);
    }
    // Takes up the spare height, so that a few rows stay at the top and do not spread out.
    layout->addStretch(1);
    // Handed over once its layout is filled; from here on the scroll area owns the list.
    scroll->setWidget(list);
    return scroll;
}

}  // namespace

// The model is kept as a reference and must outlive the pane. The marks line is added to the
// layout first, which keeps it above the body that rebuild() appends each time.
PreviewPane::PreviewPane(AppModel& model, OpenURL openURL, QWidget* parent)
    : QWidget(parent), model_(model), openURL_(std::move(openURL)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    marksLine_ = PlainText::label(this);
    marksLine_->setObjectName(QStringLiteral("marksLine"));
    marksLine_->setWordWrap(true);
    marksLine_->setFont(Style::font(11));
    marksLine_->setContentsMargins(14, 8, 14, 8);
    // The tint is the palette's Window colour, which a label paints only when it fills its own
    // background.
    marksLine_->setAutoFillBackground(true);
    QPalette tint = marksLine_->palette();
    tint.setColor(QPalette::Window, Style::withAlpha(Style::accent(palette()), 0.10));
    marksLine_->setPalette(tint);
    layout_->addWidget(marksLine_);
    connect(&model_.marks(), &EntryMarks::changed, this, [this] { refreshMarks(); });
    // The signal reports later changes only, so the line is brought to its first state here.
    refreshMarks();
    connect(&model_, &AppModel::selectionChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::itemsChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::nowChanged, this, [this] {
        shown_.reset();  // the age is read again
        refresh();
    });
    refresh();
}

void PreviewPane::refresh() {
    const ClipItem* selected = model_.selectedItem();
    // Compared by value, not by address, so a signal that leaves this entry as it was keeps the
    // body, with its scroll position, selection or open editor.
    if (selected && shown_ && *shown_ == *selected) return;
    // Nothing selected and nothing shown needs no work, except on the first call from the
    // constructor: body_ is still null then, and an empty body is made.
    if (!selected && !shown_ && body_) return;
    // The entry being edited changed under the editor, or another was highlighted.
    editor_ = nullptr;
    editNote_ = nullptr;
    rebuild();
}

// Replaces the body in any case; whether that is needed is for the caller to decide. The editor is
// used when editor_ is set, else the preview for the entry's kind.
void PreviewPane::rebuild() {
    const ClipItem* selected = model_.selectedItem();
    // Nothing in the pane changes the model while its own code runs (the copy button waits
    // for its click to end), so the old one can go at once.
    delete body_;
    body_ = new QWidget(this);
    // Both pointed into the deleted body. Without a selected entry they stay null, which content()
    // and metadata() then return.
    content_ = metadata_ = nullptr;
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    layout_->addWidget(body_);
    if (!selected) {
        shown_.reset();
        return;
    }
    // A copy, so that refresh() can later compare it with the model's entry. The content and the
    // footer are built from this copy.
    shown_ = *selected;
    if (editor_) {
        content_ = new QWidget(body_);
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(10, 10, 10, 8);
        column->setSpacing(6);
        // The editor was made without a parent and now belongs to the content, hence to the body.
        // The note gets its parent from addWidget().
        editor_->setParent(content_);
        column->addWidget(editor_, 1);
        column->addWidget(editNote_);
    } else {
        content_ = makeContent(*shown_);
    }
    stack->addWidget(content_, 1);
    stack->addWidget(new Divider(Qt::Horizontal, body_));
    metadata_ = makeMetadata(*shown_);
    stack->addWidget(metadata_);
}

bool PreviewPane::beginEdit() {
    const ClipItem* selected = model_.selectedItem();
    // Refused before anything is changed, so the preview stays as it was.
    if (!selected || !SeveralEntries::canMerge(*selected)) return false;
    const Strings& strings = model_.strings();
    // Made without a parent; the rebuilt pane takes them in.
    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("entryEditor"));
    editor_->setFont(Style::font(12.5));
    // The entry's whole text, not the shortened one of the preview, because what stands in the
    // editor replaces the entry's text on saving.
    editor_->setPlainText(QString::fromStdString(selected->text));
    editor_->setAccessibleName(q(strings[S::hintEdit]));
    editNote_ = PlainText::label();
    editNote_->setObjectName(QStringLiteral("editNote"));
    editNote_->setWordWrap(true);
    editNote_->setFont(Style::font(11));
    std::string note(strings[S::editHint]);
    // The loss of formatting is mentioned only for an entry that carries rich types.
    if (!selected->richTypes.empty()) note += " " + std::string(strings[S::editDropsFormatting]);
    editNote_->setText(q(note));
    shown_.reset();
    discardBody();
    rebuild();
    // Done after rebuild(), when the editor has become part of this window and can take its focus.
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->moveCursor(QTextCursor::End);
    return true;
}

bool PreviewPane::saveEdit() {
    // Also false when nothing is being edited.
    if (!editor_ || !shown_) return false;
    // The id and the text are copied out first, because cancelEdit() deletes the editor and resets
    // shown_.
    const UUID id = shown_->id;
    const std::string text = editor_->toPlainText().toStdString();
    // Counts UTF-8 bytes, not characters: "é" counts as 2. A text of exactly the limit is
    // accepted.
    if (static_cast<std::int64_t>(text.size()) > Limits::maxTextBytes) {
        const Strings& strings = model_.strings();
        // The message takes the place of the hint, and the editor stays open with the text
        // untouched, so it can be shortened and saved again.
        editNote_->setText(q(strings.format(S::editTooLong, {ByteFormat::string(Limits::maxTextBytes, strings.language)})));
        return false;
    }
    // Editing ends before the model is told, so signals sent during editText() meet a pane that is
    // back to its preview.
    cancelEdit();
    model_.editText(id, text);
    return true;
}

void PreviewPane::cancelEdit() {
    // Without an open editor there is nothing to undo, and the preview is not rebuilt.
    if (!editor_) return;
    // Cleared before rebuild(), which would otherwise put the editor back. The widgets themselves
    // are deleted with the body.
    editor_ = nullptr;
    editNote_ = nullptr;
    shown_.reset();
    discardBody();
    rebuild();
}

void PreviewPane::discardBody() {
    delete body_;
    // Needed because rebuild() deletes body_ again: deleting null does nothing, deleting the old
    // address twice would be an error.
    body_ = nullptr;
}

void PreviewPane::refreshMarks() {
    const EntryMarks& marks = model_.marks();
    marksLine_->setVisible(!marks.isEmpty());
    // The old text may stay in the hidden line; it is written anew before the line is next seen
    // with marks.
    if (marks.isEmpty()) return;
    const Strings& strings = model_.strings();
    std::string text = strings.format(S::markedCount, {marks.count()});
    text += " · " + strings.format(S::markedHint, {displayString(model_.settings().pasteNextHotkey, strings.platform)});
    if (!marks.allMergeable()) text += " " + std::string(strings[S::mergeNotPossible]);
    marksLine_->setText(q(text));
}

QWidget* PreviewPane::makeContent(const ClipItem& item) {
    switch (item.kind) {
    case ClipKind::text: return new TextPreviewView(item.text, body_);
    case ClipKind::link: return linkPreview(item, model_, openURL_, body_);
    case ClipKind::image:
        // Words read in the picture decide between the two layouts; without them the picture has
        // the whole content area.
        if (const auto words = PreviewText::recognizedText(item))
            return imageWithTextPreview(item, *words, model_, body_);
        return new ImagePreviewView(item, model_, body_);
    case ClipKind::file: return filePreview(item, model_.strings(), body_);
    }
    // Each case above returns, so this is reached only by a value outside them. An empty widget
    // then still gives rebuild() something to add.
    return new QWidget(body_);
}

// Makes the footer: a detail line where there is one, then a row with application icon, source,
// age and pin. Parts the entry has no data for are left out and take no space.
QWidget* PreviewPane::makeMetadata(const ClipItem& item) {
    const Strings& strings = model_.strings();
    auto* view = new QWidget(body_);
    view->setObjectName(QStringLiteral("metadata"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(4);
    const QColor secondary = Style::secondary(palette());

    if (const auto detail = PreviewText::detail(item, strings)) {
        auto* line = new ElidedLabel(Qt::ElideRight, view);
        line->setObjectName(QStringLiteral("detail"));
        line->setFont(Style::font(11));
        line->setColor(secondary);
        line->setText(QString::fromStdString(*detail));
        layout->addWidget(line);
    }

    auto* source = new QHBoxLayout;
    source->setSpacing(6);
    if (item.sourceBundleID)
        if (const auto icon = ThumbnailCache::shared().appIcon(QString::fromStdString(*item.sourceBundleID), 14)) {
            auto* image = new QLabel(view);
            image->setObjectName(QStringLiteral("appIcon"));
            image->setFixedSize(14, 14);
            image->setScaledContents(true);
            image->setPixmap(QPixmap::fromImage(*icon));
            source->addWidget(image);
        }
    auto addText = [&](const QString& text, const QColor& color, const char* name) {
        // One line each, cut at the end when the row is too narrow.
        auto* label = new ElidedLabel(Qt::ElideRight, view);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(Style::font(11));
        label->setColor(color);
        label->setText(text);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        source->addWidget(label);
        return label;
    };
    // An empty name counts as none. The separator belongs to the name, so without one the row
    // starts with the age.
    if (item.sourceAppName && !item.sourceAppName->empty()) {
        addText(QString::fromStdString(strings.format(S::copiedFrom, {PlainText::isolated(*item.sourceAppName)})),
                secondary, "copiedFrom");
        addText(QStringLiteral("·"), Style::tertiary(palette()), "separator");
    }
    // The wording is fixed when the footer is built and does not advance by itself.
    addText(QString::fromStdString(RelativeTime::full(item.copiedAt, strings.language)), secondary, "copiedAt");
    // Pushes what follows, the pin and its word, to the right end of the row.
    source->addStretch(1);
    if (item.isPinned) {
        const QColor accent = Style::accent(palette());
        auto* pin = new SymbolView("pin.fill", 11, accent, view);
        source->addWidget(pin);
        // Takes 2 off the row's spacing of 6, which brings the word closer to its pin.
        source->addSpacing(-2);
        addText(q(strings[S::pinnedA11y]), accent, "pinned");
    }
    layout->addLayout(source);
    return view;
}

}  // namespace vellumor
