// The handset's layers plugged into one another and into the simulation before it starts:
// what each lower layer declares as a hook, filled in by the layer above it.
#pragma once

#include <string>

struct EsimConfig;

// Main thread, before SimulationInit. speed: the "ScaleSim" setting; pc_test_link: the
// "PcTestLink" setting (only with it may other devices call the phone's functions).
void handset_wire(EsimConfig& config, int speed, bool pc_test_link = false);
// The games' high-score check key, from the user's settings (none is built in: without one no
// score is sent). At most 169 characters are kept.
void handset_games_score_key(const std::string& key);
// The hidden service codes typed in idle (warranty, operator service screen, SIM clock-stop
// status), from the user's settings.
void handset_service_codes(const std::string& warranty, const std::string& operator_screen,
                           const std::string& clock_stop);
