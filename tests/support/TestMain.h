#pragma once
// main() for a Qt Test class that runs under the program's own application object, so
// failures reach the default error box as in the program.
#include <QTest>

#include "app/Application.h"

#define DROVIX_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv) {               \
        app::Application app(argc, argv);           \
        TestClass tc;                               \
        return QTest::qExec(&tc, argc, argv);       \
    }
