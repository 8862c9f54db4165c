#pragma once

// `Suggestions`: the suggestion index served from a thread of its own, so that typing never waits. A newer
// question drops an older one that has not been answered yet; the index is built, and built again whenever
// the catalogue's database is another file or has been written since (DatabaseIdentity), on the same
// thread, into a new file that replaces the old one when whole.

#include "catalogue/uSuggestIndex.h"

#include <QMetaType>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

Q_DECLARE_METATYPE(suggest::Answer)

class Suggestions : public QObject {
    Q_OBJECT
public:
    // indexPath: the index file (its folder is made when missing).
    explicit Suggestions(QString indexPath, QObject* parent = nullptr);
    // Stops a build between rows and waits for the thread.
    ~Suggestions() override;

    // Builds the index when the database at dbPath is not the one it was built from (or always, with
    // force). trees: the trees' entries, as they show now.
    void Refresh(const QString& dbPath, std::vector<suggest::Entry> trees, bool force = false);
    // Asks for the suggestions of text; Answered follows, unless a newer Ask comes first.
    void Ask(const QString& text, bool admin);
    // A build is under way.
    bool Building() const { return building_; }

signals:
    void Answered(const suggest::Answer& answer);
    // A build has ended (ok: the index answers from the new file).
    void Built(bool ok);

private:
    struct BuildJob {
        QString dbPath;
        std::vector<suggest::Entry> trees;
        bool force = false;
    };
    struct AskJob {
        QString text;
        bool admin = false;
    };
    void Loop();

    QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<BuildJob> build_;
    std::optional<AskJob> ask_;
    bool stop_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> building_{false};
    std::thread thread_;
};
