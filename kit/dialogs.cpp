/*
 * Routes every message box and file dialog of the program through one shared state. When a test
 * has set an answerer, show() records the message and returns the answerer's reply instead of
 * opening a box; otherwise showRealBox builds a QMessageBox over the given or front window and
 * maps its result back to an Answer. File dialogs take the same path through askFileName, with a
 * separate file answerer. While the program stops, nothing opens: the closed-box answer or an
 * empty path is returned. ScriptedAnswers installs a queue-driven answerer for its own lifetime.
 */
#include "kit/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>
#include <functional>

#include "kit/stop.h"

namespace lumora::kit::dialogs {

namespace {

// The two answerers are set independently; `shown` collects messages only while `answerer` is set
// and is emptied when it is removed.
struct AnswererState {
    Answerer answerer;
    std::vector<Message> shown;
    FileAnswerer fileAnswerer;
};

// Function-local static: built on first use and shared by every call.
AnswererState& state() {
    static AnswererState s;
    return s;
}

QMessageBox::Icon boxIcon(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The positive answer of each button set, given by ScriptedAnswers once its queue is empty: Yes
// for YesNo, Ok for Ok and OkCancel.
Answer defaultAnswer(Buttons buttons) {
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

// A box closed in some other way than by a button: its negative answer.
Answer closedAnswer(Buttons buttons) {
    // An Ok box has no negative button, so its closed answer is Ok as well.
    switch (buttons) {
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::OkCancel:
            return Answer::Cancel;
        case Buttons::Ok:
            break;
    }
    return Answer::Ok;
}

Answer showRealBox(const Message& message, QWidget* parent) {
    // With no parent given, the modal window in front is preferred, then the active window; both
    // may be null, and the box then has no parent.
    if (!parent) parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();

    // The QPointer turns null if the box is destroyed during exec() (with its parent, say); delete
    // of a null pointer does nothing, so the box is never deleted twice.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowTitle(message.title);
    box->setText(message.text);
    // Plain text, so markup-like characters in the message show as typed.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(boxIcon(message.icon));
    switch (message.buttons) {
        case Buttons::Ok:
            box->setStandardButtons(QMessageBox::Ok);
            box->setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            // Esc gives the negative button, the same answer closedAnswer gives.
            box->setEscapeButton(QMessageBox::No);
            break;
        case Buttons::OkCancel:
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Ok);
            box->setEscapeButton(QMessageBox::Cancel);
            break;
    }
    const int result = box->exec();
    delete box.data();

    // exec() returns the pressed standard button; any other value falls to closedAnswer, e.g. a
    // YesNo box closed without a button gives No.
    switch (result) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        case QMessageBox::Ok:
            return Answer::Ok;
        default:
            break;
    }
    return closedAnswer(message.buttons);
}

}  // namespace

Answer show(const Message& message, QWidget* parent) {
    // The program is stopping: no box opens (its loop would end at once anyway).
    if (stop::requested()) return closedAnswer(message.buttons);
    AnswererState& s = state();
    if (s.answerer) {
        // Recorded before the answerer runs, so takeShown() also sees a message whose answerer
        // throws.
        s.shown.push_back(message);
        // Copy: the answerer may replace itself while it runs.
        Answerer answerer = s.answerer;
        return answerer(message);
    }
    return showRealBox(message, parent);
}

bool ask(const QString& title, const QString& text, Icon icon, QWidget* parent) {
    return show(Message{title, text, icon, Buttons::YesNo}, parent) == Answer::Yes;
}

void inform(const QString& title, const QString& text, QWidget* parent) {
    show(Message{title, text, Icon::Information, Buttons::Ok}, parent);
}

void warn(const QString& title, const QString& text, QWidget* parent) {
    show(Message{title, text, Icon::Warning, Buttons::Ok}, parent);
}

void error(const QString& title, const QString& text, QWidget* parent) {
    show(Message{title, text, Icon::Error, Buttons::Ok}, parent);
}

void plainMessage(const QString& text, QWidget* parent) {
    show(Message{QString::fromUtf8(kAppTitle), text, Icon::None, Buttons::Ok}, parent);
}

namespace {

// The scripted answer when a test set one; otherwise the file dialog, made ready by `prepare`
// over the window in front, and the file chosen in it ("" when cancelled).
QString askFileName(const QString& title, const QString& filter, QWidget* parent,
                    const std::function<void(QFileDialog&)>& prepare) {
    if (stop::requested()) return {};
    AnswererState& s = state();
    if (s.fileAnswerer) {
        // Copied for the same reason as in show(): the answerer may replace itself while it runs.
        FileAnswerer answerer = s.fileAnswerer;
        return answerer(title, filter);
    }
    if (!parent) parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QFileDialog dialog(parent, title, QString(), filter);
    prepare(dialog);
    // A cancelled dialog or one with no file selected gives an empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                     QWidget* parent) {
    return saveFileName(title, filter, defaultSuffix, QString(), parent);
}

QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& proposedName, QWidget* parent) {
    return askFileName(title, filter, parent, [&](QFileDialog& dialog) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        // No proposed name: the dialog keeps its own starting folder and nothing is preselected.
        if (proposedName.isEmpty()) return;
        // An absolute name brings its own folder; a bare one like "rapor.xls" starts in the
        // documents folder, or the home folder when that folder does not exist.
        if (!QFileInfo(proposedName).isAbsolute()) {
            const QString documents =
                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            dialog.setDirectory(QDir(documents).exists() ? documents : QDir::homePath());
        }
        dialog.selectFile(proposedName);
    });
}

QString openFileName(const QString& title, const QString& filter, QWidget* parent) {
    return askFileName(title, filter, parent, [](QFileDialog& dialog) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    });
}

void setFileAnswerer(FileAnswerer answerer) {
    state().fileAnswerer = std::move(answerer);
}

void setAnswerer(Answerer answerer) {
    AnswererState& s = state();
    s.answerer = std::move(answerer);
    // Removing the answerer drops what it recorded, so the next answerer starts from an empty
    // list.
    if (!s.answerer) s.shown.clear();
}

void clearAnswerer() {
    setAnswerer({});
}

std::vector<Message> takeShown() {
    std::vector<Message> taken;
    // Swapping leaves the shared list empty and hands back everything recorded so far.
    taken.swap(state().shown);
    return taken;
}

ScriptedAnswers::ScriptedAnswers(std::vector<Answer> answers) : queue_(std::move(answers)) {
    // The answerer captures `this`, so the object must stay where it is while installed. Each
    // message is kept in shown_ as well as in the shared list. With answers {No}, two YesNo boxes
    // get No, then Yes.
    setAnswerer([this](const Message& message) {
        shown_.push_back(message);
        if (queue_.empty()) return defaultAnswer(message.buttons);
        const Answer a = queue_.front();
        queue_.erase(queue_.begin());
        return a;
    });
}

ScriptedAnswers::~ScriptedAnswers() {
    // Clears whatever answerer is set at that moment, also one installed after this one.
    clearAnswerer();
}

}  // namespace lumora::kit::dialogs
