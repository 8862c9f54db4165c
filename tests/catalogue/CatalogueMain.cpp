// The tree widgets and the panes need an application object.
#include <QApplication>
#include <gtest/gtest.h>

// The child process of the killed-save test, when the test started this program as one; -1 otherwise.
int RunSaveKillChild();

int main(int argc, char** argv) {
    if (const int child = RunSaveKillChild(); child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
