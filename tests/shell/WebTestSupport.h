#pragma once

#include "pages/web/WebPane.h"
#include "util/uCodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>

// A file of the sample program folder (data/folder), written under folder in Windows-1251 as the
// distribution holds it; false when it cannot be read or written.
inline bool CopySample(const QString& folder, const QString& name) {
    QFile src(QStringLiteral(VELOMAR_SOURCE_DIR "/data/folder/") + name);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    const QString target = folder + name;
    QDir().mkpath(QFileInfo(target).path());
    QFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(cp1251::Encode(QString::fromUtf8(src.readAll()))) >= 0;
}

// Runs js in the program's script world (the pages' own scripts never run) and waits (bounded) for its
// result. The document is the page's: the DOM is shared between the worlds.
inline QVariant Eval(WebPane& pane, const QString& js, int timeoutMs = 5000) {
    QVariant result;
    bool done = false;
    QEventLoop loop;
    pane.page()->runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        result = v;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return result;
}

// Runs the event loop until predicate holds (asked every 10 ms), at most timeoutMs; false on timeout. Loads
// that a pane starts from a queued call (the banners after the start page) move on in an event loop, which
// QTest::qWaitFor does not run.
template <typename Predicate> bool WaitInEventLoop(Predicate predicate, int timeoutMs) {
    if (predicate())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return predicate();
}

// Writes html and waits until the pane shows it.
inline bool WriteAndWait(WebPane& pane, const QString& html, int timeoutMs = 10000) {
    QSignalSpy spy(&pane, &WebPane::written);
    pane.Write(html);
    return spy.wait(timeoutMs) && spy.first().first().toBool();
}

// Clicks the element that the expression elementJs gives with the left mouse button, as the user does:
// scrolled into view, then a real press and release at its centre (a script's click() is not the
// user's and the pane ignores it). False when there is no such element. The pane must be shown.
inline bool ClickElement(WebPane& pane, const QString& elementJs) {
    const QVariantList xy =
        Eval(pane, QStringLiteral("(function () { var e = %1; if (!e) return null;"
                                  " e.scrollIntoView({block: 'center', inline: 'center'});"
                                  " var r = e.getBoundingClientRect();"
                                  " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                       .arg(elementJs))
            .toList();
    if (xy.size() != 2)
        return false;
    QTest::qWait(30); // the scroll reaches the screen
    const qreal zoom = pane.zoomFactor();
    QWidget* target = pane.focusProxy() ? pane.focusProxy() : &pane;
    QTest::mouseClick(target, Qt::LeftButton, {},
                      QPoint(qRound(xy[0].toDouble() * zoom), qRound(xy[1].toDouble() * zoom)));
    return true;
}
