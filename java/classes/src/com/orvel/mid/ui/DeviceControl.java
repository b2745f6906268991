package com.orvel.mid.ui;

/** The handset's vibra and display lights. */
public class DeviceControl {
    private DeviceControl() {
    }

    /** Switches the vibra on; IllegalStateException while the profile's vibrating alert is off. */
    public static void startVibra() {
        INTstartVibra();
    }

    public static native void stopVibra();

    /** Level 0 switches the lights off, any other level on. */
    public static void setLights(int level) {
        if (level < 0 || level > 100) {
            throw new IllegalArgumentException();
        }
        INTsetLights(level);
    }

    public static void flashLights() {
        INTflashLights();
    }

    private static native void INTstartVibra();
    private static native void INTsetLights(int level);
    private static native void INTflashLights();
}
