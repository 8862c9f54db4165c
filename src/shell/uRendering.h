#pragma once

// How the panes are drawn: with the graphics card's GL, or in software where the machine has no GPU (a
// server, a virtual machine, Xvfb). GL drawn by the processor (llvmpipe) costs the engine far more than
// drawing in software from the start.

#include <QByteArray>
#include <QString>
#include <functional>

namespace rendering {

// What the start knows about the machine's drawing.
struct Machine {
    QByteArray quickBackend;     // QT_QUICK_BACKEND as the user set it (empty: not set)
    QByteArray rhiBackend;       // QSG_RHI_BACKEND as the user set it
    bool alwaysSoftware = false; // LIBGL_ALWAYS_SOFTWARE set: Mesa draws GL in software
    bool gpuDevice = false;      // a graphics device node (/dev/dri) exists
    // GL_RENDERER of a context on the display; empty when none can be made. Asked only when the answer
    // depends on it (it costs a context); unset before the application object exists.
    std::function<QString()> glRenderer;
};

enum class Choice {
    UserChose, // the user's QT_QUICK_BACKEND or QSG_RHI_BACKEND is kept
    Software,  // no GPU: Qt Quick and the engine draw without GL
    Hardware,  // GL of the graphics card
    Undecided, // only the display's GL renderer can tell, and it was not asked
};

// True for the renderers Mesa and Chromium draw GL with on the processor.
bool IsSoftwareRenderer(const QString& renderer);

// The choice for machine.
Choice Choose(const Machine& machine);

// The environment and /dev/dri of this machine; with display, also the GL renderer of the display (the
// application object must then exist).
Machine ThisMachine(bool display);

// What was applied before the application object existed.
struct Applied {
    Choice choice = Choice::Undecided;
    bool platformGlOff = false; // QT_XCB_GL_INTEGRATION set to "none" for this start
};

// Before the application object exists: decides where the environment and the devices suffice. Software
// is applied at once (Qt Quick, which draws the panes, draws without GL, the engine leaves GL out, the X11
// platform loads no GL part, and no GL context is made at all); otherwise GL contexts are shared with the
// widgets, as the engine's GL needs.
Applied ApplyBeforeApplication();
// After it exists, before the first pane: the X11 platform's GL part is settled and the variable that
// left it out is taken back, so that the programs the desktop opens for the user do not inherit it. For
// an undecided choice, asks the display's GL and, for a software renderer, applies software drawing. Any
// other choice is returned unchanged.
Choice ApplyAfterApplication(const Applied& before);

} // namespace rendering
