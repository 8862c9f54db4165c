#pragma once

// `TransferMeter`: what moves over the wire during an update, as the window shows it under the gauge.

#include <QHash>
#include <QString>
#include <deque>
#include <vector>

// Takes the transfers in flight now and then and tells the bytes received of those announced, the rate
// over the last few seconds and the time left: "12,3 из 45,0 МБ, 1,2 МБ/с, осталось 0:27".
class TransferMeter {
public:
    struct Transfer {
        const void* id;   // the same for one transfer from take to take
        qint64 received;  // bytes of body so far
        qint64 announced; // bytes the answer announced; -1 untold
    };
    // The transfers in flight at moment ms (of a steady clock).
    void Take(const std::vector<Transfer>& transfers, qint64 ms);
    // Nothing in flight and nothing remembered.
    void Reset();
    // The line for the window (updtext::TransferLine); empty while nothing is in flight.
    QString Text() const;

private:
    static constexpr qint64 kRateWindowMs = 5000;
    struct Sample {
        qint64 ms;
        qint64 moved;
    };
    QHash<const void*, qint64> lastReceived_; // of the transfers in flight at the last take
    std::deque<Sample> samples_;              // the bytes moved in all, over the last few seconds
    qint64 moved_ = 0;
    qint64 received_ = 0;
    qint64 announced_ = -1;
    bool inFlight_ = false;
};
