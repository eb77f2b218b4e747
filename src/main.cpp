/*
 * Hands control to run() and returns its result as exit code.
 */
#include "app/run.h"

int main() { return lumaquill::run(); }
