/*
 * Defines the one shared settings block, constant-initialized before any dynamic initializer runs.
 */
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"

constinit s2SolverSettings s2_solverSettings;
