// The handset's layers plugged into one another and into the simulation before it starts:
// what each lower layer declares as a hook, filled in by the layer above it.
#pragma once

struct EsimConfig;

// Main thread, before SimulationInit. speed: the "ScaleSim" setting.
void handset_wire(EsimConfig& config, int speed);
