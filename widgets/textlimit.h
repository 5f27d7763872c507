#pragma once

// Text editors that take no more characters than their column holds in the open file.

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace lumora::widgets {

// What the operator reads when text does not fit: "Bu alana en çok N karakter yazılabilir;
// fazlası kesildi."
QString textLimitMessage(int characters);

// Where the message goes: the editor that was cut, and the text.
using TextLimitTell = std::function<void(QLineEdit* edit, const QString& text)>;

// Limits `edit` to `characters` characters (no limit when 0 or less, as for a column whose
// length is unknown). Typing stops at the limit; text pasted (Ctrl+V, Shift+Insert, the
// context menu's paste) or dropped is cut there. Each paste or drop that is cut is told once
// through `tell`; keys typed at the limit are told once, and again only after the text has
// become shorter than the limit. Calling it again replaces the earlier limit.
void limitText(QLineEdit* edit, int characters, TextLimitTell tell);

// `tell` for an editor of a form: a warning box over the editor's window.
void tellInBox(QLineEdit* edit, const QString& text);

}  // namespace lumora::widgets
