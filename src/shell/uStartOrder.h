#pragma once

// The order in which the panes start: the main pane's start page first, the banners and the header after.

#include <QList>
#include <QObject>
#include <QPointer>

class WebPane;

// Holds the small panes' loads until the main pane has shown its first written page, so that at start-up
// the engine starts one renderer and draws one page before the others start theirs. What the small panes
// were given meanwhile (the banners, the header, their style) then loads as it would have.
class StartOrder : public QObject {
    Q_OBJECT
public:
    // Holds later until first has shown its first written page.
    StartOrder(WebPane& first, const QList<WebPane*>& later, QObject* parent = nullptr);
    // The start-up sequence has ended: when first has no page on its way (a step failed before the start
    // page), the later panes load now rather than wait for a page that does not come.
    void StartupEnded();
    // True while the later panes wait.
    bool Holding() const { return holding_; }

private:
    void ReleaseLater();

    QPointer<WebPane> first_;
    QList<QPointer<WebPane>> later_;
    QMetaObject::Connection written_;
    bool holding_ = true;
};
