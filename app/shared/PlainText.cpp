#include "app/shared/PlainText.h"

#include <QLabel>
#include <QString>
#include <algorithm>

namespace vellumor::PlainText {

namespace {

constexpr char32_t firstStrongIsolate = 0x2068;
constexpr char32_t popDirectionalIsolate = 0x2069;

bool opensIsolate(char32_t c) { return c >= 0x2066 && c <= 0x2068; }

// Letters written right to left, and every explicit direction control.
bool affectsNeighbours(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI: return true;
    default: return false;
    }
}

}  // namespace

QLabel* label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

std::string isolated(std::string_view text) {
    const QList<uint> characters = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    if (std::none_of(characters.begin(), characters.end(), [](uint c) { return affectsNeighbours(c); }))
        return std::string(text);
    // A closing mark without its opening one would end our isolate early, and an opening
    // one left open would swallow our closing mark: drop the first, close the second.
    QList<uint> kept{firstStrongIsolate};
    int open = 0;
    for (const uint c : characters) {
        if (c == popDirectionalIsolate) {
            if (open == 0) continue;
            --open;
        } else if (opensIsolate(c)) {
            ++open;
        }
        kept.push_back(c);
    }
    for (; open >= 0; --open) kept.push_back(popDirectionalIsolate);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).toStdString();
}

}  // namespace vellumor::PlainText
