// A Qt Wayland application for the GNOME tests: it copies as people do, with a key press
// in its window, and has text fields that the program pastes into (Tab moves between
// them). Standard input says what the next key press copies; standard output tells what
// happened:
//   "ready"             its window has the focus
//   "armed"             the next key press copies (or selects)
//   "copied"            it holds the clipboard
//   "selected:TEXT"     it holds the mouse selection, which is TEXT
//   "requested TYPE"    another client asked for a type of its copy (never the content)
//   "requested primary TYPE"   the same for its mouse selection
//   "text:TEXT"         the text field now holds TEXT ("text N:TEXT" for field N of several)
// Commands: "text WORDS", "image", "files PATH...", "big MEBIBYTES" (that much text),
// "hang" (a text it never delivers), "select WORDS" (each key press but Shift from then on
// selects one more of the words, as a drag across them would, until all are), "quit". With
// VELLUMOR_CLIENT_TIMES=1 the "copied" and "requested" lines end in " t=MICROSECONDS" of
// the monotonic clock, for the benchmarks.
//
// Usage: gnome_client APP_ID [FIELDS]   (with QT_QPA_PLATFORM=wayland)
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

namespace {

void say(const QByteArray& line) {
    static const bool timed = qEnvironmentVariableIntValue("VELLUMOR_CLIENT_TIMES") == 1;
    if (timed && (line.startsWith("copied") || line.startsWith("requested "))) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%s t=%lld\n", line.constData(), static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    } else {
        std::printf("%s\n", line.constData());
    }
    std::fflush(stdout);
}

// Offers exactly the types it was given and tells each request.
class LoggedData final : public QMimeData {
public:
    explicit LoggedData(std::map<QString, QByteArray> values, bool hangs = false, QByteArray label = "requested ")
        : values_(std::move(values)), hangs_(hangs), label_(std::move(label)) {}

    QStringList formats() const override {
        QStringList out;
        for (const auto& [type, value] : values_) out << type;
        return out;
    }
    bool hasFormat(const QString& type) const override { return values_.count(type) > 0; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        say(label_ + type.toUtf8());
        if (hangs_) QThread::sleep(60);
        const auto it = values_.find(type);
        return it == values_.end() ? QVariant() : QVariant(it->second);
    }

private:
    std::map<QString, QByteArray> values_;
    bool hangs_;
    QByteArray label_;
};

LoggedData* selectionOf(const QByteArray& text) {
    return new LoggedData({{"text/plain;charset=utf-8", text}, {"text/plain", text}}, false, "requested primary ");
}

QByteArray picture() {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class Window final : public QWidget {
public:
    explicit Window(int fields) {
        setWindowTitle("GNOME client");
        resize(360, 40 + 40 * fields);
        auto* layout = new QVBoxLayout(this);
        for (int i = 1; i <= fields; ++i) {
            auto* field = new QLineEdit(this);
            layout->addWidget(field);
            const QByteArray name = fields == 1 ? QByteArray("text:") : "text " + QByteArray::number(i) + ":";
            connect(field, &QLineEdit::textChanged, this, [name](const QString& text) { say(name + text.toUtf8()); });
            field->installEventFilter(this);
        }
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            if (copying_ && QApplication::clipboard()->ownsClipboard()) {
                copying_ = false;
                say("copied");
            }
        });
        connect(QApplication::clipboard(), &QClipboard::selectionChanged, this, [this] {
            if (!selected_.isEmpty() && QApplication::clipboard()->ownsSelection()) say("selected:" + selected_);
        });
    }

    void arm(LoggedData* data) {
        delete armed_;
        armed_ = data;
        say("armed");
    }

    void armSelection(const QByteArray& words) {
        toSelect_ = words.split(' ');
        selected_.clear();
        say("armed");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && !ready_) {
            ready_ = true;
            say("ready");
        }
        if (event->type() == QEvent::KeyPress && armed_) {
            // Qt on Wayland takes the clipboard with the serial of this key press.
            copying_ = true;
            QApplication::clipboard()->setMimeData(armed_);
            armed_ = nullptr;
            return true;
        }
        if (event->type() == QEvent::KeyPress && !toSelect_.isEmpty() &&
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Shift) {
            // Each step a new selection, as toolkits make one at every step of a drag.
            selected_ += (selected_.isEmpty() ? "" : " ") + toSelect_.takeFirst();
            QApplication::clipboard()->setMimeData(selectionOf(selected_), QClipboard::Selection);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    LoggedData* armed_ = nullptr;
    QList<QByteArray> toSelect_;
    QByteArray selected_;
    bool copying_ = false;
    bool ready_ = false;
};

LoggedData* dataFor(const QByteArray& command) {
    const qsizetype space = command.indexOf(' ');
    const QByteArray verb = space < 0 ? command : command.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : command.mid(space + 1);
    if (verb == "text")
        return new LoggedData({{"text/plain;charset=utf-8", rest}, {"text/plain", rest}});
    if (verb == "image") return new LoggedData({{"image/png", picture()}});
    if (verb == "files") {
        QByteArray list;
        for (const QByteArray& path : rest.split(' ')) list += QUrl::fromLocalFile(QString::fromUtf8(path)).toEncoded() + "\r\n";
        return new LoggedData({{"text/uri-list", list}});
    }
    if (verb == "big") {
        const QByteArray text(rest.toLongLong() * 1024 * 1024, 'x');
        return new LoggedData({{"text/plain;charset=utf-8", text}});
    }
    if (verb == "hang") return new LoggedData({{"text/plain;charset=utf-8", "never sent"}}, true);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s APP_ID [FIELDS]\n", argv[0]);
        return 2;
    }
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    Window window(argc == 3 ? std::max(1, std::atoi(argv[2])) : 1);
    window.show();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) return app.quit();
        pending.append(buffer, static_cast<int>(count));
        while (pending.contains('\n')) {
            const QByteArray command = pending.left(pending.indexOf('\n'));
            pending.remove(0, command.size() + 1);
            if (command == "quit") return app.quit();
            if (command.startsWith("select ")) window.armSelection(command.mid(7));
            else if (LoggedData* data = dataFor(command)) window.arm(data);
        }
    });
    return app.exec();
}
