/*
 * Catches exceptions that escape Qt event delivery and logs each one as a single line through the
 * log given by SetLog. AppErrorText builds that line, including the exception's class name in
 * readable form.
 */
#include "shell/uApplication.h"

#include "util/uLog.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

QString DemangledName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so the unique_ptr frees it with free. When the
    // status is nonzero, the mangled name from type_info is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

} // namespace

QString AppErrorText(const std::exception& e) {
    return QStringLiteral("Error: ") + QString::fromUtf8(e.what()) + QLatin1Char('(') +
           DemangledName(typeid(e)) + QLatin1Char(')');
}

VelomarApplication::VelomarApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelomarApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        AppError(e);
    } catch (...) {
        AppError(std::runtime_error("unknown exception"));
    }
    // This is reached only after a catch. Returning false tells Qt the event was not handled.
    return false;
}

void VelomarApplication::AppError(const std::exception& e) const {
    // Until SetLog gives a log, errors are dropped without a trace.
    if (log_)
        log_->WriteLog(AppErrorText(e));
}
