#pragma once
// Test helper for the message seam of platform/Messages.h: records every message box, question and
// input dialog, and answers questions and inputs from a script instead of showing a dialog.
//
//   qmtest::ScriptedMessages msgs;          // installed now, the previous handler back at scope end
//   msgs.AnswerYes();                       // next question answered Yes (unscripted ones get No)
//   msgs.AnswerInput("secret");             // next input dialog returns "secret" (unscripted: cancel)
//   ... run the code ...
//   EXPECT_EQ(msgs.Texts(), QStringList{"设置保存完成"});
//   EXPECT_EQ(msgs.Last().kind, qmtest::Shown::Information);
#include "platform/Messages.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace qmtest {

struct Shown {
    enum Kind { Warning, Information, Error, Question, Input };
    Kind kind;
    QString text; // message text, or the prompt of an input dialog
    QString caption;
    bool masked = false; // input dialogs
    bool answer = false; // questions: Yes; inputs: OK
    QString preset{};    // inputs: the text the dialog proposed
};

class ScriptedMessages {
public:
    ScriptedMessages() {
        auto handler = std::make_unique<Handler>(*this);
        previous_ = qm::SetMessageHandler(std::move(handler));
    }
    ~ScriptedMessages() { qm::SetMessageHandler(std::move(previous_)); }
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    // Answers for the next questions / input dialogs, in order.
    void AnswerYes() { yesNo_.push_back(true); }
    void AnswerNo() { yesNo_.push_back(false); }
    void AnswerInput(const QString& text) { inputs_.push_back(text); }
    void CancelInput() { inputs_.push_back(std::nullopt); }

    const std::vector<Shown>& All() const { return shown_; }
    // Texts of everything shown, in order (questions and input prompts included).
    QStringList Texts() const {
        QStringList t;
        for (const Shown& s : shown_) t.append(s.text);
        return t;
    }
    const Shown& Last() const { return shown_.back(); }
    bool Empty() const { return shown_.empty(); }
    void Clear() { shown_.clear(); }
    // Questions and inputs that arrived with no scripted answer left (answered No / cancelled).
    int Unscripted() const { return unscripted_; }

private:
    class Handler final : public qm::MessageHandler {
    public:
        explicit Handler(ScriptedMessages& owner) : o_(owner) {}
        void Show(qm::MsgKind kind, const QString& text, const QString& caption) override {
            const Shown::Kind k = kind == qm::MsgKind::Warning       ? Shown::Warning
                                  : kind == qm::MsgKind::Information ? Shown::Information
                                                                     : Shown::Error;
            o_.shown_.push_back({k, text, caption});
        }
        bool AskYesNo(const QString& text, const QString& caption) override {
            bool answer = false;
            if (o_.yesNo_.empty()) ++o_.unscripted_;
            else {
                answer = o_.yesNo_.front();
                o_.yesNo_.pop_front();
            }
            o_.shown_.push_back({Shown::Question, text, caption, false, answer});
            return answer;
        }
        bool InputText(const QString& caption, const QString& prompt, QString& text, bool masked) override {
            std::optional<QString> answer;
            if (o_.inputs_.empty()) ++o_.unscripted_;
            else {
                answer = o_.inputs_.front();
                o_.inputs_.pop_front();
            }
            o_.shown_.push_back({Shown::Input, prompt, caption, masked, answer.has_value(), text});
            if (answer) text = *answer;
            return answer.has_value();
        }

    private:
        ScriptedMessages& o_;
    };

    std::unique_ptr<qm::MessageHandler> previous_;
    std::vector<Shown> shown_;
    std::deque<bool> yesNo_;
    std::deque<std::optional<QString>> inputs_;
    int unscripted_ = 0;
};

} // namespace qmtest
