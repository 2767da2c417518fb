#pragma once
// The hand-over of calls from any thread to the UI thread: work queued on a
// context object that lives there runs there, in the order it was queued,
// and pending work dies with the context.

#include <utility>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

// A context object on the application's thread; the caller deletes it there.
inline QObject* new_ui_context() {
    auto* ui = new QObject;
    if (QCoreApplication* app = QCoreApplication::instance()) ui->moveToThread(app->thread());
    return ui;
}

template <class F>
void queue_on(QObject* ui, F&& work) {
    QMetaObject::invokeMethod(ui, std::forward<F>(work), Qt::QueuedConnection);
}

inline bool on_ui_thread(const QObject* ui) { return QThread::currentThread() == ui->thread(); }
