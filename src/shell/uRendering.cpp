#include "shell/uRendering.h"

#include <QCoreApplication>
#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QtGlobal>

namespace rendering {

namespace {

// GL_RENDERER of a fresh context on the display, empty when the display offers no GL.
QString DisplayGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid())
        return {};
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return {};
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = QString::fromLatin1(text ? text : "");
    context.doneCurrent();
    return renderer;
}

bool HasGpuDevice() {
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*"), QStringLiteral("card*")},
                           QDir::AllEntries | QDir::System)
                .isEmpty();
}

} // namespace

bool IsSoftwareRenderer(const QString& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

Choice Choose(const Machine& machine) {
    if (!machine.quickBackend.isEmpty() || !machine.rhiBackend.isEmpty())
        return Choice::UserChose;
    if (machine.alwaysSoftware || !machine.gpuDevice)
        return Choice::Software;
    if (!machine.glRenderer)
        return Choice::Undecided;
    const QString renderer = machine.glRenderer();
    return renderer.isEmpty() || IsSoftwareRenderer(renderer) ? Choice::Software : Choice::Hardware;
}

Machine ThisMachine(bool display) {
    Machine machine;
    machine.quickBackend = qgetenv("QT_QUICK_BACKEND");
    machine.rhiBackend = qgetenv("QSG_RHI_BACKEND");
    const QByteArray always = qgetenv("LIBGL_ALWAYS_SOFTWARE").toLower();
    machine.alwaysSoftware = !always.isEmpty() && always != "0" && always != "false";
    machine.gpuDevice = HasGpuDevice();
    if (display)
        machine.glRenderer = DisplayGlRenderer;
    return machine;
}

Applied ApplyBeforeApplication() {
    Applied applied{Choose(ThisMachine(false))};
    if (applied.choice == Choice::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Nothing is drawn with GL, so the X11 platform need not load and set up its GLX or EGL part
        // (tens of milliseconds at every start under Xvfb). A value the user set is kept.
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            applied.platformGlOff = qputenv("QT_XCB_GL_INTEGRATION", "none");
    } else
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return applied;
}

Choice ApplyAfterApplication(const Applied& before) {
    if (before.platformGlOff) {
        // The platform reads the variable when it is first asked about GL: asked now, while the program
        // has no other thread, then the variable goes.
        QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }
    if (before.choice != Choice::Undecided)
        return before.choice;
    const Choice choice = Choose(ThisMachine(true));
    if (choice == Choice::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

} // namespace rendering
