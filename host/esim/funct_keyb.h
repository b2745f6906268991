// The simulation function keys' start-up: what the phone's user interface runs once its
// power-up is done.
#pragma once

// UI task (event 1845): runs once, then sets PhoneUp; later calls do nothing.
void funct_keyb_sim_init();
