#pragma once
// A remote call that stands while another desk works: a web-service client
// that passes every call on and, while the call is out (before it goes, or
// after its answer is back and before the caller sees it), runs what the
// test gives it.  And the other desk's proof that this desk holds no write
// lock: a plain statement and a procedure call, each in a transaction of
// its own, that must succeed within the desk's busy wait.
#include <QString>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/error.h"
#include "platform/hostdb/connection.h"
#include "platform/soap/client.h"
#include "platform/ui/messages.h"

namespace kv::test {

class StandingCall : public soap::Client {
public:
    // Called with the method and the call's number (from 1), before the call
    // goes out and after its answer is back.
    using During = std::function<void(const QString& method, int call)>;
    StandingCall(soap::ClientPtr inner, During before, During after = {})
        : inner_(std::move(inner)), before_(std::move(before)), after_(std::move(after)) {}
    int calls() const { return calls_; }

protected:
    Variant call(const QString& method, const std::vector<Variant>& args) override {
        const int n = ++calls_;
        if (before_) before_(method, n);
        Variant answer = inner_->invoke(method, args);
        if (after_) after_(method, n);
        return answer;
    }

private:
    soap::ClientPtr inner_;
    During before_, after_;
    int calls_ = 0;
};

// The other desk writes while this desk's call stands: both writes commit.
// `statement` is a plain change, `procedure` a procedure call text.
inline void OtherDeskWrites(Connection& other, const QString& statement, const QString& procedure) {
    for (const QString& write : {statement, procedure}) {
        try {
            other.beginTrans();
            if (write == procedure) other.executeProcedure(write);
            else other.execute(write);
            other.commitTrans();
        } catch (const kv::Error& e) {
            try {
                other.rollbackTrans();
            } catch (const kv::Error&) {
            }
            ADD_FAILURE() << "the other desk's write failed while the call stood: " << write.toStdString() << ": "
                          << e.description().toStdString();
        }
    }
}

// A message box that stands while another desk works: the boxes go on to
// `inner` (the test's scripted service), and while a box whose prompt
// contains `containing` is up (before it is answered) `during` runs.
// Installed for the calling thread while it lives.
class StandingBox : public ui::MessageService {
public:
    StandingBox(ui::MessageService& inner, QString containing, std::function<void()> during)
        : inner_(inner), containing_(std::move(containing)), during_(std::move(during)), guard_(this) {}
    int times() const { return times_; }
    int msgBox(const ui::Message& m, QWidget* parent) override {
        if (m.prompt.contains(containing_)) {
            ++times_;
            if (during_) during_();
        }
        return inner_.msgBox(m, parent);
    }
    std::optional<QString> inputBox(const ui::InputRequest& r, QWidget* parent) override {
        return inner_.inputBox(r, parent);
    }
    int execDialog(QDialog& dialog) override { return inner_.execDialog(dialog); }
    void beep() override { inner_.beep(); }

private:
    ui::MessageService& inner_;
    QString containing_;
    std::function<void()> during_;
    int times_ = 0;
    ui::ServiceGuard guard_;
};

// Ends the process at once, as a host killed there.
[[noreturn]] inline void KilledHere() { std::_Exit(137); }

}  // namespace kv::test
