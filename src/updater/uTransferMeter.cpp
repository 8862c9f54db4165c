#include "updater/uTransferMeter.h"

#include <QLocale>
#include <cmath>

namespace {

constexpr double kKiB = 1024;
constexpr double kMiB = 1024 * 1024;

QString Number(double value) {
    QLocale russian(QLocale::Russian);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    return russian.toString(value, 'f', 1);
}

QString Duration(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2")
            .arg(hours > 0 ? QString::number(seconds / 60 % 60).rightJustified(2, u'0')
                           : QString::number(seconds / 60))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

} // namespace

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
        if (announced_ >= 0 && t.announced >= 0)
            announced_ += t.announced;
        else
            announced_ = -1;
    }
    lastReceived_ = seen;
    inFlight_ = !transfers.empty();
    samples_.push_back({ms, moved_});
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
    if (samples_.size() >= 2 && samples_.back().ms - samples_.front().ms >= 1000)
        rate = static_cast<double>(samples_.back().moved - samples_.front().moved) * 1000.0 /
               static_cast<double>(samples_.back().ms - samples_.front().ms);
    qint64 left = -1;
    if (announced_ >= received_ && rate > 0)
        left = static_cast<qint64>(std::ceil(static_cast<double>(announced_ - received_) / rate));
    return Format(received_, announced_, rate, left);
}

QString TransferMeter::Format(qint64 received, qint64 announced, double rate, qint64 secondsLeft) {
    const double larger = static_cast<double>(std::max(received, announced));
    const bool mega = larger >= kMiB;
    const double unit = mega ? kMiB : kKiB;
    const QString unitName = mega ? QStringLiteral("МБ") : QStringLiteral("КБ");
    QString text = Number(static_cast<double>(received) / unit);
    if (announced >= 0)
        text += QStringLiteral(" из ") + Number(static_cast<double>(announced) / unit);
    text += QLatin1Char(' ') + unitName;
    if (rate >= 0) {
        const bool megaRate = rate >= kMiB;
        text += QStringLiteral(", ") + Number(rate / (megaRate ? kMiB : kKiB)) +
                (megaRate ? QStringLiteral(" МБ/с") : QStringLiteral(" КБ/с"));
    }
    if (secondsLeft >= 0)
        text += QStringLiteral(", осталось ") + Duration(secondsLeft);
    return text;
}
