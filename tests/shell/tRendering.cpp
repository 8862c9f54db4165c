/*
 * Tests rendering::Choose, which decides from a Machine description whether drawing is left to the
 * user's own backend setting, done in software, done in hardware, or not yet decided. The user's
 * settings come first, then a missing device or a software flag, and only then the GL renderer
 * name, got through a callback. A counter in that callback checks it is asked just in the rows
 * that need it, and at most once.
 */
#include "shell/uRendering.h"

#include <gtest/gtest.h>

using rendering::Choice;

TEST(Rendering, SoftwareWhereTheMachineHasNoGpuAndTheUsersChoiceKept) {
    struct Case {
        const char* what;
        QByteArray quickBackend;
        QByteArray rhiBackend;
        bool alwaysSoftware;
        bool gpuDevice;
        const char* renderer; // nullptr: the question must not be asked
        Choice expected;
    };
    const Case cases[] = {
        {"user's Qt Quick backend", "software", "", false, true, nullptr, Choice::UserChose},
        {"user's graphics interface", "", "vulkan", false, false, nullptr, Choice::UserChose},
        {"no graphics device", "", "", false, false, nullptr, Choice::Software},
        {"Mesa told to draw in software", "", "", true, true, nullptr, Choice::Software},
        {"Xvfb on a machine with a card", "", "", false, true, "llvmpipe (LLVM 15.0.6, 256 bits)",
         Choice::Software},
        {"old Mesa software", "", "", false, true, "Software Rasterizer", Choice::Software},
        {"Chromium's software GL", "", "", false, true, "Google SwiftShader", Choice::Software},
        {"no GL context on the display", "", "", false, true, "", Choice::Software},
        {"before the display can be asked", "", "", false, true, nullptr, Choice::Undecided},
        {"Intel card", "", "", false, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Choice::Hardware},
        {"NVIDIA card", "", "", false, true, "NVIDIA GeForce GTX 1050/PCIe/SSE2", Choice::Hardware},
    };
    for (const Case& c : cases) {
        int asked = 0;
        rendering::Machine machine;
        machine.quickBackend = c.quickBackend;
        machine.rhiBackend = c.rhiBackend;
        machine.alwaysSoftware = c.alwaysSoftware;
        machine.gpuDevice = c.gpuDevice;
        // The undecided row gets no renderer callback, as when the display cannot be asked yet,
        // and Choose must answer Undecided; every other row gets a callback that counts its calls,
        // and an empty name counts as having no GL context.
        if (c.expected != Choice::Undecided)
            machine.glRenderer = [&asked, &c] {
                ++asked;
                return QString::fromLatin1(c.renderer ? c.renderer : "");
            };
        EXPECT_EQ(rendering::Choose(machine), c.expected) << c.what;
        // Rows with a null renderer must be decided without asking; the others ask exactly once.
        EXPECT_EQ(asked, c.renderer ? 1 : 0) << c.what;
    }
}
