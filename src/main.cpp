#include "lib/run.h"

int main() { return lumaquill::run(); }
