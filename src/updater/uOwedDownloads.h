#pragma once

// The files that committed imports named and that have not arrived whole yet (`OwedDownloads`): kept in
// a small file of the program folder, so that a download cut, failed, stopped or killed is fetched again
// by the next update, whatever the feeds send then.

#include "updater/uDownloads.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

// One entry per target (its path below the program folder). The file is written whole and renamed into
// place: at once when files are added (before their downloads start), a moment after files are settled
// (a program killed in between fetches those again, and the site answers 304 for what it holds), and when
// the object goes. Nothing owed, no file. The file is read as hostile: a line that is no known kind and a
// name FeedFileAccepted takes for that kind is left out.
class OwedDownloads : public QObject {
    Q_OBJECT
public:
    static QString FileName() { return QStringLiteral("owed-downloads.txt"); }
    // The file's bytes read at most.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // programFolder ends with '/'. diagnostic: a line for the diagnostic log (a file that cannot be
    // written).
    OwedDownloads(QString programFolder, std::function<void(const QString&)> diagnostic,
                  QObject* parent = nullptr);
    ~OwedDownloads() override;

    // What is owed, by target path.
    std::vector<Download> All() const;
    int Count() const { return static_cast<int>(owed_.size()); }
    bool Owes(const QString& localPath) const { return owed_.count(localPath) != 0; }
    // Owed from now on; written at once.
    void Add(const std::vector<Download>& downloads);
    // Arrived whole (an archive: also unpacked); written soon.
    void Settle(const QString& localPath);
    // Writes the file now when it is behind (or removes it when nothing is owed).
    bool Save();

    // What a killed download can leave and no owed file resumes, removed: a partial of an archive below
    // info/ that is owed no more, a temporary file of a download beside an owed target, and the folders
    // either leaves empty below the data folders. Returns the files removed.
    int RemoveLeftovers();

private:
    QString Path() const { return programFolder_ + FileName(); }
    void Load();
    void SaveSoon();
    // Removes folder and the empty ones above it, up to one of the data folders (never that one).
    void RemoveEmptyFolders(QString folder) const;

    QString programFolder_;
    std::function<void(const QString&)> diagnostic_;
    std::map<QString, Download> owed_; // by localPath
    bool dirty_ = false;
    QTimer saveTimer_;
};
