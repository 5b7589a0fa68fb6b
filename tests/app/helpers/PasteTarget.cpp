// A window with one text field that takes the focus and reports every change of its
// text on standard output ("text:" and the text), so tests can see what was pasted.
// With "--fields N" it has N fields, one under another (Tab moves on), and reports
// "field<i>:" and the text of field i, counted from 1. Prints "ready" once shown.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("VellumorProbe");
    const QStringList arguments = app.arguments();
    const qsizetype option = arguments.indexOf("--fields");
    const int count = option >= 0 && option + 1 < arguments.size() ? arguments[option + 1].toInt() : 0;

    QWidget window;
    window.setWindowTitle("Vellumor probe");
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* first = nullptr;
    for (int i = 1; i <= std::max(count, 1); ++i) {
        auto* field = new QLineEdit(&window);
        field->setMinimumWidth(400);
        layout->addWidget(field);
        if (!first) first = field;
        QObject::connect(field, &QLineEdit::textChanged, [i, count](const QString& text) {
            if (count > 0) std::printf("field%d:%s\n", i, text.toUtf8().constData());
            else std::printf("text:%s\n", text.toUtf8().constData());
            std::fflush(stdout);
        });
    }
    window.show();
    window.activateWindow();
    first->setFocus();
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}
