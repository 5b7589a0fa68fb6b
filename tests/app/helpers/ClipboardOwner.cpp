// Offers the clipboard with the given targets, as another application would, until it
// loses the clipboard or is stopped. Arguments: TARGET=VALUE, or TARGET@FILE for bytes.
// Prints "ready" once it owns the clipboard.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* offer = new QMimeData;
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() % 2 != 0) return 2;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& value = arguments[i + 1];
        if (value.startsWith('@')) {
            QFile file(value.mid(1));
            if (!file.open(QIODevice::ReadOnly)) return 2;
            offer->setData(arguments[i], file.readAll());
        } else {
            offer->setData(arguments[i], value.toUtf8());
        }
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(offer, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [&] {
        if (!clipboard->ownsClipboard()) app.quit();
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
