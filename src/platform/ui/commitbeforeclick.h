#pragma once
// A button of a window pressed while the window's in-cell editor is open acts
// on what the editor commits, as the operator meant: the edit is committed
// first (exactly as Enter would, its look-up or list included), then the
// button acts.  A click commits when the mouse is released over the button
// (the press moved the focus there, so a window raised by the commit cannot
// lose the click; the press is restored afterwards), an access key commits
// before the button's press.  A refused commit keeps the editor open and the
// button does not act; the refusal is the commit's own to tell.
//
//   auto* guard = new kv::ui::CommitBeforeClick(window, isOpen, commit, {cellButton});
//   // in the editor's focus-out handling:
//   if (guard->focusLeftForButton(reason)) return;  // the button commits
//
// Watches every button of the window at construction except the ones in (or
// under) `except`; watch() adds one made later.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QWidget;

namespace kv::ui {

class CommitBeforeClick : public QObject {
    Q_OBJECT  // found among the window's children by the in-cell editor
public:
    // isOpen: whether the editor is open; commit: commits it, false when
    // refused (the editor then stays open).
    CommitBeforeClick(QWidget* window, std::function<bool()> isOpen, std::function<bool()> commit,
                      QList<QWidget*> except = {});

    void watch(QAbstractButton* button);
    // The editor lost the focus for `reason`: true when a watched button took
    // it by a click or its access key; the edit is then committed by that
    // button (at its release), or just after when no press follows.
    bool focusLeftForButton(int reason);
    bool pending() const { return !pending_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool watched(QAbstractButton* button) const;

    QWidget* window_;
    std::function<bool()> isOpen_;
    std::function<bool()> commit_;
    QList<QAbstractButton*> buttons_;
    QPointer<QAbstractButton> pending_;
    int releases_ = 0;  // commits made at a release, counted
};

}  // namespace kv::ui
