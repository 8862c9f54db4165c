/*
 * Turns periodic snapshots of the transfers into the line under the gauge. Take adds to a running
 * total of bytes moved and keeps timestamped totals from the last seconds; Text derives the rate
 * and the time left from them; Reset starts over.
 */
#include "updater/uTransferMeter.h"

#include "updater/uUpdateTexts.h"

#include <cmath>

void TransferMeter::Take(const std::vector<Transfer>& transfers, qint64 ms) {
    QHash<const void*, qint64> seen;
    received_ = 0;
    announced_ = 0;
    for (const Transfer& t : transfers) {
        const qint64 before = lastReceived_.value(t.id, 0);
        // Less than before: another transfer in the same place, counted from its start.
        moved_ += t.received >= before ? t.received - before : t.received;
        seen.insert(t.id, t.received);
        received_ += t.received;
        // A single transfer with an untold size makes the announced total -1 for this take.
        if (announced_ >= 0 && t.announced >= 0)
            announced_ += t.announced;
        else
            announced_ = -1;
    }
    lastReceived_ = seen;
    inFlight_ = !transfers.empty();
    samples_.push_back({ms, moved_});
    // The front goes only while the second sample is already kRateWindowMs old, so the window
    // spans at least that much once that much time has passed.
    while (samples_.size() > 2 && samples_[1].ms <= ms - kRateWindowMs)
        samples_.pop_front();
}

void TransferMeter::Reset() {
    *this = TransferMeter();
}

QString TransferMeter::Text() const {
    if (!inFlight_)
        return QString();
    double rate = -1;
    // 600000 bytes over 2000 ms gives 300000 B/s; 1500000 bytes still to come then give ceil(5) =
    // 5 s left.
    if (samples_.size() >= 2 && samples_.back().ms - samples_.front().ms >= 1000)
        rate = static_cast<double>(samples_.back().moved - samples_.front().moved) * 1000.0 /
               static_cast<double>(samples_.back().ms - samples_.front().ms);
    qint64 left = -1;
    if (announced_ >= received_ && rate > 0)
        left = static_cast<qint64>(std::ceil(static_cast<double>(announced_ - received_) / rate));
    return updtext::TransferLine(received_, announced_, rate, left);
}
