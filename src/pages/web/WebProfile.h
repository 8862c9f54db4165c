#pragma once

#include <QObject>
#include <QString>

class Log;
class QUrl;
class QWebEngineProfile;
class WebSchemeHandler;

// The browser profile the panes share: in memory only, with the program's scheme handler and the
// injected script that reports the user's link clicks and form submissions of every page and frame.
// Pages show markup and pictures, never run a script of their own, never read files outside the
// program's scheme, and never download.
class WebProfile : public QObject {
    Q_OBJECT
public:
    // programFolder ends with '/'. The scheme must have been registered (webscheme::Register). log, when
    // given, gets a line for every address or download refused.
    explicit WebProfile(const QString& programFolder, const Log* log = nullptr, QObject* parent = nullptr);
    ~WebProfile() override;

    QWebEngineProfile* Profile() const { return profile_; }
    WebSchemeHandler& Scheme() const { return *scheme_; }

    // Logs what a pane refused to load and why ("a frame", "a redirect", ...).
    void Refused(const QString& what, const QUrl& url) const;
    // Lines logged by Refused, also without a log (for tests and diagnostics).
    int RefusedCount() const { return refused_; }

private:
    QWebEngineProfile* profile_;
    WebSchemeHandler* scheme_;
    const Log* log_;
    mutable int refused_ = 0;
};
