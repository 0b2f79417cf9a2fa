#pragma once
// Lets pending window events run during a long row loop, so that the stop
// button can be clicked and the progress repaints, at most once per slice of
// time: pumping the event queue for every row of a large catalogue would
// cost far more than the rows' own work.
#include <QApplication>
#include <QElapsedTimer>

namespace kv::diseases {

class EventPump {
public:
    explicit EventPump(int sliceMs = 15) : sliceMs_(sliceMs) {}
    void operator()() {
        if (started_ && timer_.elapsed() < sliceMs_) return;
        QApplication::processEvents();
        timer_.start();
        started_ = true;
    }

private:
    int sliceMs_;
    bool started_ = false;
    QElapsedTimer timer_;
};

}  // namespace kv::diseases
