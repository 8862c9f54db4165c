#include "shell/uStartOrder.h"

#include "pages/web/WebPane.h"

#include <QTimer>

StartOrder::StartOrder(WebPane& first, const QList<WebPane*>& later, QObject* parent)
    : QObject(parent), first_(&first) {
    for (WebPane* pane : later) {
        pane->Hold();
        later_ << pane;
    }
    // Once the page is loaded the view draws it; the others start from the event loop after that.
    written_ = connect(&first, &WebPane::written, this,
                       [this](bool) { QTimer::singleShot(0, this, &StartOrder::ReleaseLater); });
}

void StartOrder::StartupEnded() {
    if (holding_ && (!first_ || !first_->Loading()))
        ReleaseLater();
}

void StartOrder::ReleaseLater() {
    disconnect(written_);
    if (!holding_)
        return;
    holding_ = false;
    for (const QPointer<WebPane>& pane : later_)
        if (pane)
            pane->Release();
}
