/*
 * Serves one SuggestIndex from a worker thread that owns it; only that thread opens, builds or
 * queries the index. Refresh and Ask each keep at most one waiting job under the mutex, a newer
 * call replacing the older one, and wake the thread. Loop takes a build before a question and
 * posts each result back as a queued call, so Built and Answered are emitted on this object's
 * thread. The destructor sets stop and cancel and joins.
 */
#include "catalogue/uSuggestions.h"

#include "database/uDatabase.h"

Suggestions::Suggestions(QString indexPath, QObject* parent) : QObject(parent), path_(std::move(indexPath)) {
    // Registering the type lets an Answer travel through queued signal connections.
    qRegisterMetaType<suggest::Answer>();
    thread_ = std::thread([this] { Loop(); });
}

Suggestions::~Suggestions() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // `cancelled_` is never cleared, because the object is about to go; a running Build sees
        // it between rows and returns.
        cancelled_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Suggestions::Refresh(const QString& dbPath, std::vector<suggest::Entry> trees, bool force) {
    {
        std::lock_guard lock(mutex_);
        build_ = BuildJob{dbPath, std::move(trees), force};
    }
    wake_.notify_all();
}

void Suggestions::Ask(const QString& text, bool admin) {
    {
        std::lock_guard lock(mutex_);
        ask_ = AskJob{text, admin};
    }
    wake_.notify_all();
}

void Suggestions::Loop() {
    suggest::SuggestIndex index(path_);
    for (;;) {
        std::optional<BuildJob> build;
        std::optional<AskJob> ask;
        {
            std::unique_lock lock(mutex_);
            // When a build is taken, a waiting question stays in `ask_` and is answered on the
            // next turn, from the new index.
            wake_.wait(lock, [this] { return stop_ || build_ || ask_; });
            if (stop_)
                return;
            // A build first: the question is then answered from the new index.
            if (build_)
                build.swap(build_);
            else
                ask.swap(ask_);
        }
        try {
            if (build) {
                // Skips the build when the file already matches the database. An unusable index
                // has an empty identity and so always builds.
                if (!build->force && index.Identity() == suggest::DatabaseIdentity(build->dbPath))
                    continue;
                building_ = true;
                // The file is closed so that Build can remove it and rename the new one into its
                // place.
                index.Close();
                bool ok = true;
                try {
                    suggest::SuggestIndex::Build(path_, build->dbPath, build->trees, cancelled_);
                } catch (const std::exception&) {
                    ok = false;
                }
                building_ = false;
                // Built is emitted whether or not the build succeeded; `ok` tells which.
                QMetaObject::invokeMethod(
                    this, [this, ok] { emit Built(ok); }, Qt::QueuedConnection);
                continue;
            }
            suggest::Answer answer = index.Ask(ask->text, ask->admin);
            QMetaObject::invokeMethod(
                this, [this, answer = std::move(answer)] { emit Answered(answer); }, Qt::QueuedConnection);
        } catch (const std::exception&) {
            // An index that fails answers nothing; the next build makes it anew.
            index.Close();
        }
    }
}
