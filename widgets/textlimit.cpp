#include "widgets/textlimit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <functional>

#include "kit/dialogs.h"

namespace lumora::widgets {

namespace {

QString limiterName() {
    return QStringLiteral("textLimiter");
}

// QLineEdit's own limit when none is set.
constexpr int kNoLimit = 32767;

// Watches one editor: keys typed at the limit, and every way text comes in at once (paste,
// drop), which it lets the editor insert and then compares with what was offered.
class TextLimiter : public QObject {
public:
    TextLimiter(QLineEdit* edit, int limit, TextLimitTell tell)
        : QObject(edit), edit_(edit), limit_(limit), tell_(std::move(tell)) {
        setObjectName(limiterName());
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text.size() < limit_) warned_ = false;
        });
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only keys, the context menu and drops bring text. The other events are not looked at
        // before the editor is touched: a focus-out reaches this filter while the editor is
        // being destroyed, when it is no longer a QLineEdit.
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ContextMenu && type != QEvent::Drop)
            return false;
        if (object != edit_ || edit_->isReadOnly()) return false;
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->matches(QKeySequence::Paste)) {
                    paste();
                    return true;
                }
                if (typesText(*key) && room() <= 0 && !warned_) {
                    warned_ = true;
                    tell(textLimitMessage(limit_));
                }
                return false;  // the editor refuses the key itself (maxLength)
            }
            case QEvent::ContextMenu: {
                auto* menuEvent = static_cast<QContextMenuEvent*>(event);
                QMenu* menu = edit_->createStandardContextMenu();
                menu->setAttribute(Qt::WA_DeleteOnClose);
                // The menu's paste (the one action connected to the editor's paste) goes through
                // the same check as the keys'.
                // (Qt connects it by its signature.)
                for (QAction* action : menu->actions()) {
                    const bool wasPaste =
                        disconnect(action, SIGNAL(triggered()), edit_.data(), SLOT(paste())) ||
                        disconnect(action, &QAction::triggered, edit_.data(), &QLineEdit::paste);
                    if (wasPaste) connect(action, &QAction::triggered, this, [this] { paste(); });
                }
                menu->popup(menuEvent->globalPos());
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // A move inside the editor adds nothing; the editor does it.
                if (drop->source() == edit_.data() || !drop->mimeData()->hasText()) return false;
                const QString text = drop->mimeData()->text();
                edit_->deselect();
                edit_->setCursorPosition(edit_->cursorPositionAt(drop->position().toPoint()));
                insertChecked(text, [this, &text] { edit_->insert(text); });
                drop->acceptProposedAction();
                return true;
            }
            default:
                return false;
        }
    }

private:
    static bool typesText(const QKeyEvent& key) {
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key.text();
        return !text.isEmpty() && text.front().isPrint();
    }

    // Characters the editor takes before the limit (the selection is replaced).
    int room() const { return limit_ - int(edit_->text().size() - edit_->selectedText().size()); }

    void paste() {
        const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        insertChecked(text, [this] { edit_->paste(); });
    }

    // Lets `insert` put `offered` in; tells once when the editor took less of it than offered
    // because the limit was reached.
    void insertChecked(const QString& offered, const std::function<void()>& insert) {
        const qsizetype kept = edit_->text().size() - edit_->selectedText().size();
        insert();
        if (!edit_) return;
        const qsizetype taken = edit_->text().size() - kept;
        if (taken < offered.size() && edit_->text().size() >= limit_) {
            warned_ = true;
            tell(textLimitMessage(limit_));
        }
    }

    void tell(const QString& text) {
        if (tell_ && edit_) tell_(edit_, text);
    }

    QPointer<QLineEdit> edit_;
    int limit_;
    TextLimitTell tell_;
    bool warned_ = false;
};

}  // namespace

QString textLimitMessage(int characters) {
    return QStringLiteral("Bu alana en çok %1 karakter yazılabilir; fazlası kesildi.")
        .arg(characters);
}

void limitText(QLineEdit* edit, int characters, TextLimitTell tell) {
    if (!edit) return;
    delete edit->findChild<QObject*>(limiterName(), Qt::FindDirectChildrenOnly);
    if (characters <= 0) {
        edit->setMaxLength(kNoLimit);
        return;
    }
    edit->setMaxLength(characters);
    new TextLimiter(edit, characters, std::move(tell));
}

void tellInBox(QLineEdit* edit, const QString& text) {
    kit::dialogs::warn(QStringLiteral("Uyarı"), text, edit->window());
}

}  // namespace lumora::widgets
