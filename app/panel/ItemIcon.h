// The square at the start of a row: the picture's thumbnail, the file's icon, or a tile
// with the kind's symbol.
#pragma once

#include <QColor>
#include <QRectF>
#include <string_view>

#include "core/Models.h"

class QPainter;
class QPalette;

namespace vellumor {

class AppModel;

namespace ItemIcon {

struct Look {
    QColor tint;
    std::string_view symbol;
};

// The kind's tint and symbol.
Look look(ClipKind kind);

// What the square shows for the entry right now.
enum class Content { thumbnail, fileIcon, tile };

// Paints the icon in `square`. A thumbnail that is not in memory yet is read in the
// background; the tile stands in until it arrives.
Content paint(QPainter& painter, const QRectF& square, const ClipItem& item, const AppModel& model, bool onAccent,
              const QPalette& palette);

}  // namespace ItemIcon
}  // namespace vellumor
