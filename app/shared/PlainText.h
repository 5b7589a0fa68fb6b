// How text that is not ours is shown: copied content, file names, application and
// desktop-entry names. It is data: a label never reads it as markup (markup can load
// files, and opening a FIFO blocks forever), and beside our own words its direction
// controls end where it ends.
#pragma once

#include <string>
#include <string_view>

class QLabel;
class QWidget;

namespace vellumor::PlainText {

// A label that shows its text as written, never as markup.
QLabel* label(QWidget* parent = nullptr);

// `text` as a bidi isolate, so that neither its right-to-left letters nor its direction
// controls reorder the words around it. Text with neither comes back unchanged.
std::string isolated(std::string_view text);

}  // namespace vellumor::PlainText
