/*
 * Builds the engine profile every pane uses: a handler for the program's scheme, a memory-only
 * HTTP cache, page scripting and other risky features turned off, every download refused, and one
 * report script injected into all pages. The script catches trusted left and middle clicks on
 * links and user submissions of forms aimed at the program's scheme, stops the engine's default
 * action, and sends the written address, the resolved one and any form body as JSON to the bridge
 * object the pane registers on its web channel. Refused counts and logs what the profile and the
 * panes' pages turn away.
 */
#include "pages/web/WebProfile.h"

#include "pages/web/WebScheme.h"
#include "util/uLog.h"

#include <QFile>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// Runs in the script world of the program in every page and frame, before the page's own scripts.
// Capture-phase listeners see each click and submission first, take the address as written in the
// page and hand it to the pane, which decides what happens.
const char kReportScript[] = R"JS(
(function () {
  'use strict';
  if (window.__velomarSend) return;
  var queue = [], bridge = null;
  function deliver(msg) {
    if (bridge) bridge.report(JSON.stringify(msg)); else queue.push(msg);
  }
  function send(msg) {
    if (typeof qt !== 'undefined' && qt.webChannelTransport) { deliver(msg); return; }
    try { if (window.top !== window && window.top.__velomarSend) { window.top.__velomarSend(msg); return; } }
    catch (e) {}
    deliver(msg);
  }
  window.__velomarSend = send;
  if (typeof qt !== 'undefined' && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.velomarBridge;
      queue.splice(0).forEach(function (m) { bridge.report(JSON.stringify(m)); });
    });
  }
  function anchorOf(e) {
    var path = e.composedPath ? e.composedPath() : [e.target];
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && n.nodeType === 1 && (n.localName === 'a' || n.localName === 'area') && n.hasAttribute('href'))
        return n;
    }
    return null;
  }
  // Only what the user did counts: a click or submission made by a script (isTrusted false) is
  // stopped and never reported.
  function onClick(e) {
    if (e.type === 'click' && e.button !== 0) return;
    if (e.type === 'auxclick' && e.button !== 1) return;
    var a = anchorOf(e);
    if (!a) return;
    var href = a.getAttribute('href');
    if (href.charAt(0) === '#') return;
    e.preventDefault();
    if (!e.isTrusted || /^[\s\x00-\x1f]*j[\s]*a[\s]*v[\s]*a[\s]*s[\s]*c[\s]*r[\s]*i[\s]*p[\s]*t[\s]*:/i.test(href))
      return;
    send({kind: 'link', url: href, resolved: a.href, body: ''});
  }
  window.addEventListener('click', onClick, true);
  window.addEventListener('auxclick', onClick, true);
  function encodeEntry(form, name, value) {
    if (typeof value !== 'string') value = value.name;
    var raw = false;
    try { raw = !!form.querySelector('[name="' + CSS.escape(name) + '"][data-escaped]'); } catch (e) {}
    if (raw) return new URLSearchParams([[name, '']]).toString() + value;
    return new URLSearchParams([[name, value]]).toString();
  }
  // A field with data-wide-from="ID" gets the text of the field ID as percent-escaped 16-bit code
  // units ("А" as %04%10), the form the catalogue search expects; one with data-utf8-from="ID" gets it
  // percent-escaped in UTF-8, as the real-estate filter expects. The program does it, so a page needs no
  // script of its own.
  function hex2(n) { return ('0' + n.toString(16).toUpperCase()).slice(-2); }
  function wide(text) {
    var out = '';
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      out += '%' + hex2(c >> 8) + '%' + hex2(c & 255);
    }
    return out;
  }
  window.addEventListener('submit', function (e) {
    var form = e.target;
    if (!form || form.localName !== 'form') return;
    var submitter = e.submitter || null;
    e.preventDefault();
    var user = e.isTrusted && (!navigator.userActivation || navigator.userActivation.isActive);
    // A form sends only to the program's own pages (its markers): never to the network or a file.
    if (!user || !/^velomar:/i.test(form.action)) return;
    // Read at once: the page's own handlers never run, and with page script off the engine fires no
    // timer of this world either.
    (function () {
      form.querySelectorAll('input[data-wide-from]').forEach(function (f) {
        var from = document.getElementById(f.getAttribute('data-wide-from'));
        f.value = from ? wide(String(from.value)) : '';
      });
      form.querySelectorAll('input[data-utf8-from]').forEach(function (f) {
        var from = document.getElementById(f.getAttribute('data-utf8-from'));
        f.value = from ? encodeURIComponent(String(from.value)) : '';
      });
      var parts = [];
      new FormData(form).forEach(function (v, k) { parts.push(encodeEntry(form, k, v)); });
      if (submitter && submitter.name) parts.push(encodeEntry(form, submitter.name, submitter.value));
      var body = parts.join('&');
      var action = form.getAttribute('action') || '';
      var resolved = form.action;
      if ((form.getAttribute('method') || 'get').toLowerCase() === 'post') {
        send({kind: 'form', url: action, resolved: resolved, body: body});
      } else {
        var base = action.split('?')[0], rbase = resolved.split('?')[0];
        send({kind: 'link', url: base + '?' + body, resolved: rbase + '?' + body, body: ''});
      }
    })();
  }, true);
})();
)JS";

// Reads the web channel client library from Qt's resources; an empty string when the resource
// cannot be opened.
QString ChannelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

WebProfile::WebProfile(const QString& programFolder, const Log* log, QObject* parent)
    : QObject(parent), profile_(new QWebEngineProfile(this)),
      scheme_(new WebSchemeHandler(programFolder, this)), log_(log) {
    // Addresses of the program's scheme are answered by scheme_ for every page of this profile.
    profile_->installUrlSchemeHandler(webscheme::kScheme, scheme_);
    // The cache lives in memory only, so nothing a page loads is kept on disk by the cache.
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    // Field values of the catalogue go into the pages as markup: whatever they hold, the page's own
    // scripts never run (the program's script runs in a world of its own), and a page reads nothing
    // outside the program's scheme.
    QWebEngineSettings* settings = profile_->settings();
    using S = QWebEngineSettings;
    // Each attribute in the list is set to false in turn; a feature to block is added to this
    // list.
    for (const S::WebAttribute off :
         {S::JavascriptEnabled, S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard,
          S::JavascriptCanPaste, S::LocalContentCanAccessFileUrls, S::LocalContentCanAccessRemoteUrls,
          S::AllowRunningInsecureContent, S::AllowGeolocationOnInsecureOrigins, S::PluginsEnabled,
          S::NavigateOnDropEnabled, S::HyperlinkAuditingEnabled, S::DnsPrefetchEnabled, S::PdfViewerEnabled,
          S::AutoLoadIconsForPage, S::FullScreenSupportEnabled, S::ScreenCaptureEnabled, S::WebGLEnabled,
          S::AllowWindowActivationFromJavaScript})
        settings->setAttribute(off, false);
    // Media waits for a user gesture instead of playing on load.
    settings->setAttribute(S::PlaybackRequiresUserGesture, true);
    // A page never saves a file: every download is refused.
    connect(profile_, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* d) {
        // Going through Refused before cancelling means every refused download is counted and its
        // address logged.
        Refused(QStringLiteral("a download"), d->url());
        d->cancel();
    });
    QWebEngineScript script;
    script.setName(QStringLiteral("velomar-report"));
    // DocumentCreation runs the script before any script of the page, so its capture-phase
    // listeners are the first to see each click and submission.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The same world the pane gives its web channel, so the injected code can reach the bridge
    // object there while a page's own scripts cannot.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // Frames get the script too; a frame that cannot reach the channel passes each message to the
    // top window's sender, and messages sent before the channel is ready are queued and flushed
    // when the bridge object arrives.
    script.setRunsOnSubFrames(true);
    // The library comes first so that QWebChannel is defined when the report code runs. In the
    // submit handler a data-wide-from field turns each 16-bit code unit into two escaped bytes,
    // high first: "A" (0x41) gives %00%41; a GET form is reported as a link whose address is the
    // action without its query, plus "?" and the body.
    script.setSourceCode(ChannelLibrary() + QLatin1Char('\n') + QString::fromUtf8(kReportScript));
    profile_->scripts()->insert(script);
}

void WebProfile::Refused(const QString& what, const QUrl& url) const {
    // refused_ counts refusals even when there is no log; the logged address is cut to its first
    // 2000 characters.
    ++refused_;
    if (log_)
        log_->WriteLog(QStringLiteral("Refused ") + what + QStringLiteral(": ") +
                       url.toDisplayString().left(2000));
}

// profile_ is a child deleted only after this body returns, so the handlers are detached while it
// is still alive.
WebProfile::~WebProfile() {
    // The handler must outlive the profile's use of it.
    profile_->removeAllUrlSchemeHandlers();
}
