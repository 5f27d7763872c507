#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace lumora::kit {

// Every message box of the program goes through here, so tests can answer them.
namespace dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

struct Message {
    QString title;
    QString text;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

// Shows a modal message box (or hands it to the scripted answerer) and returns the answer.
// While the program stops (kit/stop.h) no box is shown: the answer is that of a box closed at
// once (No, Cancel, or Ok); the file dialogs below give no file then.
Answer show(const Message& message, QWidget* parent = nullptr);

// Yes/No question; true for Yes.
bool ask(const QString& title, const QString& text, Icon icon = Icon::Question,
         QWidget* parent = nullptr);
void inform(const QString& title, const QString& text, QWidget* parent = nullptr);  // information
void warn(const QString& title, const QString& text, QWidget* parent = nullptr);    // warning
void error(const QString& title, const QString& text, QWidget* parent = nullptr);   // error icon
// The application's plain message dialog: title = application title, no icon, OK.
void plainMessage(const QString& text, QWidget* parent = nullptr);

// Tests: every message is recorded and answered by the answerer instead of a real box.
using Answerer = std::function<Answer(const Message&)>;
void setAnswerer(Answerer answerer);  // an empty function restores the real boxes
void clearAnswerer();
// Messages shown since the last call to takeShown() while an answerer is set.
std::vector<Message> takeShown();

// The save-file dialog: returns the chosen path, or an empty text when the user cancels.
// `filter` is one entry in Qt's form ("Microsoft Excel Belgesi (*.xls)"); a name typed
// without an extension gets `defaultSuffix`. The dialog asks before replacing a file.
QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                     QWidget* parent = nullptr);

// The same dialog opening with `proposedName` filled in (a bare name starts in the user's
// documents folder).
QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& proposedName, QWidget* parent = nullptr);

// The open-file dialog: returns the chosen existing file, or an empty text when the user
// cancels. Tests answer it with the same answerer as the save-file dialog.
QString openFileName(const QString& title, const QString& filter, QWidget* parent = nullptr);

// Tests: the save-file dialog is answered by this function instead (given title and filter,
// it returns the path, or an empty text for a cancelled dialog). An empty function restores
// the real dialog.
using FileAnswerer = std::function<QString(const QString& title, const QString& filter)>;
void setFileAnswerer(FileAnswerer answerer);

// RAII helper for tests: installs an answerer that gives queued answers in order
// (default Ok/Yes when the queue is empty) and removes it when destroyed.
class ScriptedAnswers {
public:
    explicit ScriptedAnswers(std::vector<Answer> answers = {});
    ~ScriptedAnswers();
    void push(Answer a) { queue_.push_back(a); }
    const std::vector<Message>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    std::vector<Answer> queue_;
    std::vector<Message> shown_;
};

}  // namespace dialogs

// The application title, caption of the task-bar entry and title of the error box.
inline constexpr const char* kAppTitle = "Velmor Lumora 1.0.1";

}  // namespace lumora::kit
