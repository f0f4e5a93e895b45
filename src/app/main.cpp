#include "app/App.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
