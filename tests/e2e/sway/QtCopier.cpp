// A Qt application that copies as people do, with a key press in its window: Qt on
// Wayland takes the clipboard only with the serial of a recent input event. Prints
// "ready" once its window has the focus and "copied" once the text is on the clipboard;
// ends when standard input says "quit" or closes.
//
// Usage: qt_copier APP_ID TEXT   (with QT_QPA_PLATFORM=wayland)
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class Window final : public QWidget {
public:
    explicit Window(QString text) : text_(std::move(text)) {
        setWindowTitle("Copier");
        resize(300, 100);
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            if (copying_ && QApplication::clipboard()->text() == text_) {
                copying_ = false;
                say("copied");
            }
        });
    }

protected:
    void keyPressEvent(QKeyEvent*) override {
        copying_ = true;
        QApplication::clipboard()->setText(text_);
    }
    void focusInEvent(QFocusEvent*) override {
        if (ready_) return;
        ready_ = true;
        say("ready");
    }

private:
    QString text_;
    bool copying_ = false;
    bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s APP_ID TEXT\n", argv[0]);
        return 2;
    }
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    Window window(QString::fromUtf8(argv[2]));
    window.setFocusPolicy(Qt::StrongFocus);
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0 || QByteArray(buffer, static_cast<int>(count)).contains("quit")) app.quit();
    });
    return app.exec();
}
