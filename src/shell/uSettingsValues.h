#pragma once

// The values of the settings window (`SettingsValues`), without widgets: read from the settings store,
// each field checked as typed, written back.

#include "updater/uProxyChoice.h"

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

class QSettings;

struct SettingsValues {
    // The fields, in the window's order.
    enum class Field {
        Feeds,
        Files,
        Mirrors,
        Proxy,
        AtStart,
        MaxFeedMiB,
        MaxFileMiB,
        MinRateBytes,
        MinRateSeconds,
        MaxRunMiB,
        MaxRequestMinutes,
        CaFile,
        Zoom,
    };

    QString feeds;   // Update/Feeds
    QString files;   // Update/Files
    QString mirrors; // Update/Mirrors, ';' or blanks between them
    ProxyChoice::Mode proxyMode = ProxyChoice::Mode::System;
    QString proxy; // Update/Proxy, for the manual mode
    bool atStart = false;
    qint64 maxFeedMiB = 0;
    qint64 maxFileMiB = 0;
    qint64 minRateBytes = 0;
    qint64 minRateSeconds = 0;
    qint64 maxRunMiB = 0;
    qint64 maxRequestMinutes = 0;
    QString caFile;
    int zoomPercent = 100; // Window/Zoom as a percentage

    // The store's values as the program takes them (defaults for what is missing or wrong); the site's
    // addresses as stored, without the environment's.
    static SettingsValues Load(const QSettings& settings);
    // Why field's value cannot be saved, in the user's words; empty when it can.
    QString Problem(Field field) const;
    // Every field that cannot be saved, with why, in the window's order.
    std::vector<std::pair<Field, QString>> Problems() const;
    // Writes every value to its key; false, writing nothing, when a field has a problem, and false when
    // the store cannot keep them.
    bool Save(QSettings& settings) const;
};

// Why a site address (http:// or https://, a host, no query) cannot be used; empty when it can.
QString SiteAddressProblem(const QString& address);
