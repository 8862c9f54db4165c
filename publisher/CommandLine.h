#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The options of a velomar-site command: "--name VALUE..." takes the arguments up to the next one that
// begins with "--" (one or more), a flag takes none.
class CommandLine {
public:
    // argv[first] on; `flags` and `options` are the names it knows, without "--".
    CommandLine(int argc, char** argv, int first, const QStringList& flags, const QStringList& options) {
        QString name;
        for (int i = first; i < argc && error_.isEmpty(); ++i) {
            const QString arg = QString::fromLocal8Bit(argv[i]);
            if (arg.startsWith(QLatin1String("--"))) {
                if (!name.isEmpty() && values_.value(name).isEmpty())
                    error_ = QStringLiteral("missing value: --") + name;
                name = arg.mid(2);
                if (flags.contains(name)) {
                    flags_ << name;
                    name.clear();
                } else if (options.contains(name)) {
                    values_[name];
                } else {
                    error_ = QStringLiteral("unknown option: ") + arg;
                }
            } else if (name.isEmpty()) {
                error_ = QStringLiteral("unexpected argument: ") + arg;
            } else {
                values_[name] << arg;
            }
        }
        if (error_.isEmpty() && !name.isEmpty() && values_.value(name).isEmpty())
            error_ = QStringLiteral("missing value: --") + name;
    }

    // Empty when every argument was understood.
    const QString& Error() const { return error_; }
    bool Flag(const QString& name) const { return flags_.contains(name); }
    bool Has(const QString& name) const { return values_.contains(name); }
    // Every value given to the option, in order, over all its occurrences.
    QStringList Values(const QString& name) const { return values_.value(name); }
    // The one value of the option, `fallback` when absent; an error when it has more than one.
    QString Value(const QString& name, const QString& fallback = QString()) {
        const QStringList values = values_.value(name);
        if (values.size() > 1 && error_.isEmpty())
            error_ = QStringLiteral("--") + name + QStringLiteral(" takes one value");
        return values.isEmpty() ? fallback : values.first();
    }
    // A whole number from 1 to `top` (the option's value, or `fallback` when absent); 0 and an error
    // otherwise.
    quint64 Number(const QString& name, quint64 fallback, quint64 top) {
        bool ok = false;
        const QString text = Value(name);
        const quint64 value = text.isEmpty() ? fallback : text.toULongLong(&ok);
        if ((!text.isEmpty() && !ok) || value < 1 || value > top) {
            if (error_.isEmpty())
                error_ = QStringLiteral("--") + name + QStringLiteral(" takes a whole number from 1 to ") +
                         QString::number(top);
            return 0;
        }
        return value;
    }

private:
    QStringList flags_;
    QMap<QString, QStringList> values_;
    QString error_;
};
